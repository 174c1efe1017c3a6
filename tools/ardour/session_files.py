#!/usr/bin/env python3
"""Files the Ardour check makes and edits: the break, the plug-in's saved state inside a
session, the session range and a MIDI region. Standard library only.

  session_files.py break <out.wav>
  session_files.py params <sync|notes>                   -> "name<TAB>plain<TAB>0..1" lines for Lua
  session_files.py inject <session.ardour> <LV2|VST3> <sync|notes> <break.wav> <seconds>
  session_files.py verify <session.ardour> <LV2|VST3> <sync|notes> <break.wav>
  session_files.py state <session.ardour> <LV2|VST3>     -> the plug-in's state XML
"""

import base64
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from wav16 import write_stereo16  # noqa: E402

RATE = 48000
BREAK_BPM = 170.0
EIGHTHS = 16  # two bars
SUPERCLOCK = 282240000  # Ardour 7's superclock ticks per second
TICKS_PER_BEAT = 1920  # Ardour's beat ticks
MAGIC = 0x21324356

# Notes the MIDI region plays: (beat, length in beats, note). Gaps are long enough for a
# one-shot slice to die away, so each note's sound stands alone.
NOTES = [(1.0, 0.5, 36), (2.0, 0.5, 37), (3.0, 0.5, 38), (4.5, 0.5, 39), (6.0, 0.5, 41)]


def click_frequency(index):
    # A different pitch per eighth, so slices can be told apart by ear and by zero crossings.
    return 300.0 * 2.0 ** (index / 6.0)


def break_length():
    return int(round(EIGHTHS * 60.0 / BREAK_BPM / 2.0 * RATE))


def write_break(path):
    n = break_length()
    samples = [0.0] * n
    tau = 0.025 * RATE
    for k in range(EIGHTHS):
        start = int(round(k * n / EIGHTHS))
        end = int(round((k + 1) * n / EIGHTHS))
        w = 2.0 * math.pi * click_frequency(k) / RATE
        for i in range(end - start):
            # Cosine phase: full level on the first sample, so the attack is as sharp as it gets.
            samples[start + i] = 0.8 * math.cos(w * i) * math.exp(-i / tau)
    write_stereo16(path, samples, RATE)


# What each session needs, the rest staying at defaults: id -> (host name, plain value).
def wanted_parameters(mode):
    wanted = {
        "numSlices": ("Num Slices", 16.0),
        "playbackMode": ("Playback Mode", 0.0),  # one-shot slice: heard once, then silence
        "crossfade": ("Crossfade", 0.0),  # shortest fade-in, so attacks stay sharp
        "sourceBPM": ("Sample BPM", BREAK_BPM),
    }
    if mode == "sync":
        wanted.update({
            "dawSequencing": ("DAW Sequencing", 0.0),  # INTERNAL: steps follow the host transport
            "sequencerNumSteps": ("Seq Steps", 16.0),
            "sequencerStepDuration": ("Step Duration", 1.0),  # an eighth note
        })
    else:
        wanted.update({
            "dawSequencing": ("DAW Sequencing", 1.0),  # MIDI ONLY: the transport steps nothing
            "sequencerEnabled": ("Sequencer", 0.0),
        })
    return wanted


# Range and skew of those parameters, for the 0..1 values a VST3 host sets. A wrong entry shows
# up as a wrong value in the state the plug-in saves, which the check reads back.
RANGES = {
    "numSlices": (1.0, 128.0, 1.0),
    "playbackMode": (0.0, 3.0, 1.0),
    "crossfade": (0.0, 5000.0, 0.5),
    "sourceBPM": (20.0, 300.0, 1.0),
    "dawSequencing": (0.0, 1.0, 1.0),
    "sequencerNumSteps": (1.0, 128.0, 1.0),
    "sequencerStepDuration": (0.25, 16.0, 1.0),
    "sequencerEnabled": (0.0, 1.0, 1.0),
}


def normalised(param_id, value):
    start, end, skew = RANGES[param_id]
    return ((value - start) / (end - start)) ** skew


# JUCE's MemoryBlock text form: "<size>.<chars>", six bits a character, least significant first.
JUCE_B64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_b64_encode(data):
    value = int.from_bytes(data, "little")
    chars = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(JUCE_B64[(value >> (6 * i)) & 63] for i in range(chars)))


def juce_b64_decode(text):
    size_text, _, body = text.partition(".")
    size = int(size_text)
    value = 0
    for i, c in enumerate(body):
        value |= JUCE_B64.index(c) << (6 * i)
    return (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def blob_to_xml(blob):
    if len(blob) < 9 or struct.unpack_from("<I", blob, 0)[0] != MAGIC:
        raise ValueError("not a JUCE state blob")
    length = struct.unpack_from("<I", blob, 4)[0]
    text = blob[8 : 8 + length].rstrip(b"\0")
    return ET.fromstring(text.decode("utf-8"))


def xml_to_blob(root):
    text = ET.tostring(root, encoding="utf-8")
    if not text.startswith(b"<?xml"):
        text = b'<?xml version="1.0" encoding="UTF-8"?>\n' + text
    text += b"\0"
    return struct.pack("<II", MAGIC, len(text)) + text


def find_plugin_insert(root, fmt):
    for proc in root.iter("Processor"):
        if proc.get("type") == ("lv2" if fmt == "LV2" else "vst3"):
            return proc
    raise SystemExit("no %s plug-in in the session" % fmt)


def lv2_state_file(session_path, proc):
    node = proc.find("lv2")
    state_dir = node.get("state-dir") if node is not None else None
    if not state_dir:
        raise SystemExit("the LV2 insert has no saved state folder")
    return os.path.join(os.path.dirname(session_path), "plugins", proc.get("id"), state_dir, "state.ttl")


LV2_STATE_RE = re.compile(r'(<[^>]*:StateString>\s+")([0-9]+\.[^"]*)(")')


def vst3_chunk_node(proc):
    node = proc.find("vst3")
    chunk = node.find("chunk") if node is not None else None
    if chunk is None or not (chunk.text or "").strip():
        raise SystemExit("Ardour saved no state for the VST3 plug-in")
    return chunk


# Ardour keeps a VST3 plug-in's state as a VST3 preset file: "VST3", version, class id, the offset
# of a chunk list; the list names each chunk ("Comp" for the component) with its offset and size.
def vst3_preset_chunks(data):
    if data[:4] != b"VST3" or len(data) < 48:
        raise SystemExit("the VST3 state in the session is not a VST3 preset")
    list_at = struct.unpack_from("<q", data, 40)[0]
    if data[list_at : list_at + 4] != b"List":
        raise SystemExit("the VST3 preset has no chunk list")
    count = struct.unpack_from("<i", data, list_at + 4)[0]
    chunks = []
    for i in range(count):
        at = list_at + 8 + i * 20
        offset, size = struct.unpack_from("<qq", data, at + 4)
        chunks.append((data[at : at + 4], data[offset : offset + size]))
    return data[:40], chunks


def vst3_preset(header, chunks):
    body = bytearray()
    entries = bytearray()
    for name, content in chunks:
        entries += name + struct.pack("<qq", 48 + len(body), len(content))
        body += content
    return header + struct.pack("<q", 48 + len(body)) + bytes(body) + b"List" + struct.pack("<i", len(chunks)) + bytes(entries)


def component_of(chunks):
    for name, content in chunks:
        if name == b"Comp":
            return content
    raise SystemExit("the VST3 preset has no component state")


def blob_length(blob):
    return 8 + struct.unpack_from("<I", blob, 4)[0]


def read_state(session_path, fmt):
    tree = ET.parse(session_path)
    proc = find_plugin_insert(tree.getroot(), fmt)
    if fmt == "LV2":
        with open(lv2_state_file(session_path, proc), encoding="utf-8") as f:
            m = LV2_STATE_RE.search(f.read())
        if not m:
            raise SystemExit("no StateString in the LV2 state")
        return blob_to_xml(juce_b64_decode(m.group(2)))
    _, chunks = vst3_preset_chunks(base64.b64decode(vst3_chunk_node(proc).text.strip()))
    return blob_to_xml(component_of(chunks))


def set_state_fields(root, mode, break_path):
    wanted = wanted_parameters(mode)
    found = set()
    for child in root.findall("PARAM"):
        if child.get("id") in wanted:
            child.set("value", repr(wanted[child.get("id")][1]))
            found.add(child.get("id"))
    missing = set(wanted) - found
    if missing:
        raise SystemExit("the plug-in's state lacks parameters: %s" % ", ".join(sorted(missing)))
    root.set("loadedFile", os.path.abspath(break_path))
    root.set("slicePositions", slice_positions())


def slice_positions():
    return ",".join("%.6f" % (k / EIGHTHS) for k in range(EIGHTHS + 1))


def verify_state(session_path, fmt, mode, break_path):
    """What the plug-in saved after a reload: the break, its slices and the parameters given."""
    root = read_state(session_path, fmt)
    problems = []
    if root.get("loadedFile") != os.path.abspath(break_path):
        problems.append("loadedFile is %r" % root.get("loadedFile"))
    if root.get("slicePositions") != slice_positions():
        problems.append("slicePositions are %r" % root.get("slicePositions"))
    values = {c.get("id"): c.get("value") for c in root.findall("PARAM")}
    for param_id, (_, value) in sorted(wanted_parameters(mode).items()):
        got = values.get(param_id)
        if got is None or abs(float(got) - value) > 1e-3 * max(1.0, abs(value)):
            problems.append("%s is %s, not %s" % (param_id, got, value))
    for p in problems:
        print("  FAIL: %s state: %s" % (fmt, p))
    return not problems


def write_state(session_path, proc, fmt, root):
    blob = xml_to_blob(root)
    if fmt == "LV2":
        path = lv2_state_file(session_path, proc)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text, count = LV2_STATE_RE.subn(lambda m: m.group(1) + juce_b64_encode(blob) + m.group(3), text)
        if count != 1:
            raise SystemExit("expected one StateString in %s" % path)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return
    chunk = vst3_chunk_node(proc)
    header, chunks = vst3_preset_chunks(base64.b64decode(chunk.text.strip()))
    # JUCE follows the plug-in's own blob with private data (the bypass state); that stays.
    chunks = [(name, blob + content[blob_length(content):] if name == b"Comp" else content)
              for name, content in chunks]
    chunk.text = base64.b64encode(vst3_preset(header, chunks)).decode("ascii")


def set_session_range(root, seconds):
    locations = root.find("Locations")
    for loc in list(locations):
        if "IsSessionRange" in (loc.get("flags") or ""):
            locations.remove(loc)
    ET.SubElement(
        locations,
        "Location",
        {
            "id": str(next_id(root)),
            "name": "session",
            "start": "a0",
            "end": "a%d" % int(round(seconds * SUPERCLOCK)),
            "flags": "IsSessionRange",
            "locked": "0",
            "timestamp": "0",
            "cue": "0",
        },
    )
    root.set("session-range-is-free", "0")


def next_id(root):
    value = int(root.get("id-counter"))
    root.set("id-counter", str(value + 1))
    return value


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def write_smf(path):
    events = []
    for beat, length, note in NOTES:
        events.append((int(round(beat * TICKS_PER_BEAT)), bytes([0x90, note, 100])))
        events.append((int(round((beat + length) * TICKS_PER_BEAT)), bytes([0x80, note, 0])))
    events.sort(key=lambda e: (e[0], e[1][0] == 0x90))
    body = bytearray()
    now = 0
    for tick, message in events:
        body += variable_length(tick - now) + message
        now = tick
    body += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_BEAT))
        f.write(b"MTrk" + struct.pack(">I", len(body)) + bytes(body))


def add_midi_region(session_path, root):
    """Ardour's Lua cannot make a MIDI region, so the region and its file go in by hand."""
    session_dir = os.path.dirname(os.path.abspath(session_path))
    midifiles = os.path.join(session_dir, "interchange", os.path.basename(session_dir), "midifiles")
    os.makedirs(midifiles, exist_ok=True)
    name = "notes.mid"
    write_smf(os.path.join(midifiles, name))

    source_id = str(next_id(root))
    region_id = str(next_id(root))
    sources = root.find("Sources")
    ET.SubElement(
        sources,
        "Source",
        {"name": name, "take-id": "", "type": "midi", "flags": "", "id": source_id,
         "natural-position": "b0", "origin": ""},
    )
    length = int(round((NOTES[-1][0] + NOTES[-1][1] + 1.0) * TICKS_PER_BEAT))
    playlist = next(p for p in root.find("Playlists").iter("Playlist") if p.get("type") == "midi")
    ET.SubElement(
        playlist,
        "Region",
        {"name": "notes", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
         "automatic": "0", "whole-file": "0", "import": "0", "external": "0", "sync-marked": "0",
         "left-of-split": "0", "right-of-split": "0", "hidden": "0", "position-locked": "0",
         "valid-transients": "0", "start": "b0", "length": "b%d@b0" % length,
         "sync-position": "b0", "ancestral-start": "b0", "ancestral-length": "b0@b0",
         "stretch": "1", "shift": "1", "layering-index": "0", "tags": "", "contents": "0",
         "id": region_id, "type": "midi", "first-edit": "nothing", "source-0": source_id,
         "master-source-0": source_id, "channels": "1"},
    )


def inject(session_path, fmt, mode, break_path, seconds):
    tree = ET.parse(session_path)
    root = tree.getroot()
    proc = find_plugin_insert(root, fmt)
    state = read_state(session_path, fmt)
    set_state_fields(state, mode, break_path)
    write_state(session_path, proc, fmt, state)
    set_session_range(root, seconds)
    if mode == "notes":
        add_midi_region(session_path, root)
    tree.write(session_path, encoding="UTF-8", xml_declaration=True)


def main(argv):
    if len(argv) >= 2 and argv[0] == "break":
        write_break(argv[1])
    elif len(argv) == 2 and argv[0] == "params":
        for param_id, (name, value) in sorted(wanted_parameters(argv[1]).items()):
            print("%s\t%r\t%r" % (name, value, normalised(param_id, value)))
    elif len(argv) == 5 and argv[0] == "verify":
        sys.exit(0 if verify_state(argv[1], argv[2], argv[3], argv[4]) else 1)
    elif len(argv) == 6 and argv[0] == "inject":
        inject(argv[1], argv[2], argv[3], argv[4], float(argv[5]))
    elif len(argv) == 3 and argv[0] == "state":
        sys.stdout.write(ET.tostring(read_state(argv[1], argv[2]), encoding="unicode") + "\n")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
