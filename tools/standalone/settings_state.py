#!/usr/bin/env python3
"""Reads and edits the plug-in state the stand-alone app keeps in its settings file.

The app stores the state blob as "filterState": JUCE's own base64 of a binary header
(magic, length) followed by the state XML.

  settings_state.py get  SETTINGS ATTRIBUTE          prints one attribute of the state root
  settings_state.py param SETTINGS ID                 prints a parameter's stored value
  settings_state.py set  SETTINGS NAME=VALUE ...      sets attributes of the state root
  settings_state.py setparam SETTINGS ID=VALUE ...    sets stored parameter values, in the state and in
                                                      the active preset slot, as the window keeps them
"""
import struct
import sys
import xml.etree.ElementTree as ET

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
MAGIC = 0x21324356


def juce_base64_decode(text):
    size_text, chars = text.split(".", 1)
    size = int(size_text)
    bits = 0
    for i, ch in enumerate(chars):
        bits |= ALPHABET.index(ch) << (6 * i)
    return (bits & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def juce_base64_encode(data):
    bits = int.from_bytes(data, "little")
    num_chars = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(ALPHABET[(bits >> (6 * i)) & 63] for i in range(num_chars))


def state_xml(settings):
    root = ET.parse(settings).getroot()
    value = root.find("./VALUE[@name='filterState']")
    if value is None:
        sys.exit("no filterState in " + settings)
    blob = juce_base64_decode(value.get("val"))
    magic, length = struct.unpack("<II", blob[:8])
    if magic != MAGIC:
        sys.exit("filterState is not a state blob")
    return root, value, ET.fromstring(blob[8:8 + length].rstrip(b"\0").decode("utf-8"))


def main(argv):
    command, settings = argv[1], argv[2]
    tree_root, value, state = state_xml(settings)
    if command == "get":
        print(state.get(argv[3], ""))
    elif command == "param":
        param = state.find("./PARAM[@id='%s']" % argv[3])
        print("" if param is None else param.get("value"))
    elif command in ("set", "setparam"):
        for assignment in argv[3:]:
            name, new_value = assignment.split("=", 1)
            if command == "set":
                state.set(name, new_value)
            else:
                param = state.find("./PARAM[@id='%s']" % name)
                if param is None:
                    sys.exit("no parameter " + name)
                param.set("value", new_value)
                # The window opens the active slot; a saved session has the same sound there.
                slots = state.find("./INSTANCE_PRESETS")
                if slots is not None:
                    path = "./MAIN_PRESETS/PRESET_SLOT[@index='%s']//PARAM[@id='%s']" % (
                        slots.get("activePreset", "1"), name)
                    for slot_param in slots.findall(path):
                        slot_param.set("value", new_value)
                        slot_param.set("actualValue", new_value)
        text = ET.tostring(state, encoding="utf-8") + b"\0"
        value.set("val", juce_base64_encode(struct.pack("<II", MAGIC, len(text)) + text))
        ET.ElementTree(tree_root).write(settings, encoding="UTF-8", xml_declaration=True)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
