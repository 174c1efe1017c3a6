-- Loads a session of the Ardour check, rolls its transport from the start for some seconds (none:
-- just load), saves and closes it. The loaded plug-in restores its state and saves it again.
-- ardour7-lua roll_session.lua <folder> <name> <seconds>
local folder, name, seconds = arg[1], arg[2], tonumber(arg[3])

local function fail(message)
	print("FAIL: " .. message)
	if Session then close_session() end
	os.exit(1)
end

AudioEngine:set_backend("None (Dummy)", "", "")
local session = load_session(folder, name)
if not session then fail("cannot load " .. folder .. "/" .. name) end

local track = session:route_by_name("Vorlo")
if track:isnil() then fail("the session has no Vorlo track") end
local proc = track:nth_plugin(0)
if proc:isnil() or proc:to_plugininsert():isnil() then fail("the Vorlo track lost its plug-in") end
if session:unknown_processors():size() > 0 then fail("Ardour could not load a plug-in of the session") end

if seconds > 0 then
	local rate = session:nominal_sample_rate()
	local meter = track:peak_meter()
	-- The meter lists the track's MIDI channels first, then its audio.
	local first_audio = meter:input_streams():n_midi()
	local audio_channels = meter:input_streams():n_audio()
	local loudest = -200
	session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep(200000)
	session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
	-- The Dummy backend runs in real time; give up well after the roll should have ended.
	local waited = 0
	while session:transport_sample() < seconds * rate and waited < seconds + 10 do
		ARDOUR.LuaAPI.usleep(50000)
		waited = waited + 0.05
		if session:transport_rolling() then
			local level = -200
			for c = first_audio, first_audio + audio_channels - 1 do
				level = math.max(level, meter:meter_level(c, ARDOUR.MeterType.MeterPeak))
			end
			loudest = math.max(loudest, level)
		end
	end
	session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
	local stopping = 0
	while session:transport_rolling() and stopping < 50 do
		ARDOUR.LuaAPI.usleep(100000)
		stopping = stopping + 1
	end
	local rolled = session:transport_sample() / rate
	print(string.format("rolled %.2f s; the track's audio meter peaked at %.1f dBFS", rolled, loudest))
	if rolled < seconds then fail(string.format("the transport rolled only %.2f s", rolled)) end
	if loudest < -40 then fail("the track was silent while the transport rolled") end
end

session:save_state("", false, false, false, false, false)
close_session()
quit()
