# Runs cmake/CheckLayers.cmake on a small tree with one file per rule and expects exactly the
# forbidden includes in it to be reported, and the run to fail:
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK_DIR=<scratch folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.22)

set(tree "${WORK_DIR}/layer-check-tree")
file(REMOVE_RECURSE "${tree}")

function(put path)
    list(JOIN ARGN "\n" text)
    file(WRITE "${tree}/${path}" "${text}\n")
endfunction()

put(engine/Voice.h "#pragma once" "#include <vector>" "#include \"engine/SliceMap.h\""
    "#include \"analysis/Onsets.h\"" "#include <juce_gui_basics/juce_gui_basics.h>")
put(analysis/Onsets.cpp "#include \"analysis/Onsets.h\"" "#include \"engine/SliceMap.h\""
    "#include <juce_events/juce_events.h>" "  #  include \"loading/Decoder.h\"")
put(loading/Decoder.cpp "#include \"analysis/Onsets.h\"" "#include <juce_audio_formats/juce_audio_formats.h>"
    "#include \"processor/TempoInference.h\"" "#include <presets/SafeXml.h>")
put(presets/Store.cpp "#include \"loading/Decoder.h\"" "#include \"Store.h\"" "#include \"../processor/Processor.h\"")
put(processor/Processor.cpp "#include \"presets/Store.h\"" "#include \"editor/Window.h\"")
put(editor/Window.cpp "#include \"processor/Processor.h\"" "#include <juce_gui_extra/juce_gui_extra.h>")
put(Stray.cpp "int stray;")
put(widgets/Knob.h "#pragma once")

execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${tree} -P "${CHECK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "forbidden include: [^\n]+" reported "${out}${err}")

set(expected
    "forbidden include: Stray.cpp: not in a layer folder (engine, analysis, loading, presets, processor, editor)"
    "forbidden include: analysis/Onsets.cpp: loading/Decoder.h (analysis may include analysis, engine)"
    "forbidden include: engine/Voice.h: analysis/Onsets.h (engine may include engine)"
    "forbidden include: engine/Voice.h: juce_gui_basics/juce_gui_basics.h (engine may use juce_core, juce_audio_basics, juce_dsp)"
    "forbidden include: loading/Decoder.cpp: processor/TempoInference.h (loading may include loading, analysis, engine)"
    "forbidden include: loading/Decoder.cpp: presets/SafeXml.h (loading may include loading, analysis, engine)"
    "forbidden include: presets/Store.cpp: ../processor/Processor.h (name folders from source/, not with ../)"
    "forbidden include: processor/Processor.cpp: editor/Window.h (processor may include processor, presets, loading, analysis, engine)"
    "forbidden include: widgets/Knob.h: not in a layer folder (engine, analysis, loading, presets, processor, editor)")

if(status EQUAL 0)
    message(FATAL_ERROR "the check passed a tree with forbidden includes:\n${out}${err}")
endif()
if(NOT reported STREQUAL expected)
    string(REPLACE ";" "\n  " reported_lines "${reported}")
    string(REPLACE ";" "\n  " expected_lines "${expected}")
    message(FATAL_ERROR "reported:\n  ${reported_lines}\nexpected:\n  ${expected_lines}")
endif()
list(LENGTH expected count)
message(STATUS "all ${count} forbidden includes reported, none of the allowed ones")
