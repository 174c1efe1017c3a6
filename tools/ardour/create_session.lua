-- Makes a session for the Ardour check: one MIDI track made empty, then the plug-in added to it,
-- its parameters set through Ardour so the host's own copy of them agrees with the state the check
-- writes in later.
-- ardour7-lua create_session.lua <folder> <name> <LV2|VST3> <plug-in id or name> <params file> <bpm>
local folder, name, format, wanted, params_file, bpm = arg[1], arg[2], arg[3], arg[4], arg[5], tonumber(arg[6])

local function fail(message)
	print("FAIL: " .. message)
	-- Leaving with a session still open crashes the tool; close it first.
	if Session then close_session() end
	os.exit(1)
end

AudioEngine:set_backend("None (Dummy)", "", "")
if AudioEngine:current_backend_name() ~= "Dummy" then fail("no Dummy audio backend") end

local session = create_session(folder, name, 48000)
if not session then fail("cannot create the session in " .. folder) end

local tm = Temporal.TempoMap.write_copy()
tm:set_tempo(Temporal.Tempo(bpm, bpm, 4), Temporal.timepos_t(0))
Temporal.TempoMap.update(tm)

local midi_in = ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1)
local audio_out = ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2)
-- An instrument passed here makes Ardour 7.3 fail now and then; it goes in afterwards.
local tracks = session:new_midi_track(midi_in, audio_out, false, ARDOUR.PluginInfo(), nil, nil, 1, "Vorlo",
	ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
if tracks:size() ~= 1 then fail("cannot add a MIDI track") end
local track = tracks:front()

local plugin_type = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local id = nil
for info in ARDOUR.LuaAPI.list_plugins():iter() do
	if info.type == plugin_type and (info.unique_id == wanted or info.name == wanted) then id = info.unique_id end
end
if not id then fail("Ardour does not list the " .. format .. " plug-in " .. wanted) end

local proc = ARDOUR.LuaAPI.new_plugin(session, id, plugin_type, "")
if proc:isnil() then fail("cannot instantiate the " .. format .. " plug-in") end
if track:add_processor_by_index(proc, 0, nil, true) ~= 0 then fail("cannot add the plug-in to the track") end
local insert = proc:to_plugininsert()
local plugin = insert:plugin(0)
print(string.format("%s plug-in: %s (%s), %d parameters", format, plugin:name(), id, plugin:parameter_count()))

-- Ardour numbers a plug-in's controls apart from its ports; find each by the name the host shows.
local controls = {}
local n = 0
for i = 0, plugin:parameter_count() - 1 do
	if plugin:parameter_is_control(i) and plugin:parameter_is_input(i) then
		local _, t = plugin:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())
		controls[t[2].label] = { which = n, lower = t[2].lower, upper = t[2].upper }
		n = n + 1
	end
end

for line in io.lines(params_file) do
	local label, plain, unit = line:match("^(.-)\t(.-)\t(.*)$")
	-- Ardour hands a VST3 plug-in its parameters as 0..1.
	local text = format == "VST3" and unit or plain
	local value = tonumber(text)
	local c = controls[label]
	if not c then
		-- Ardour lists no control for it (JUCE's LV2 parameters are patch properties, which Ardour 7
		-- does not show; a VST3 parameter kept from automation), so only the state sets it.
		print(string.format("  %s: no control in Ardour, set by the state alone", label))
	elseif not ARDOUR.LuaAPI.set_processor_param(proc, c.which, value) then
		fail(string.format("cannot set %s to %s (range %s to %s)", label, text, c.lower, c.upper))
	else
		local got = ARDOUR.LuaAPI.get_processor_param(proc, c.which, true)
		print(string.format("  %s = %s (asked %s, range %s to %s)", label, tostring(got), text, c.lower, c.upper))
	end
end

session:save_state("", false, false, false, false, false)
close_session()
print("created " .. folder .. "/" .. name .. ".ardour")
quit()
