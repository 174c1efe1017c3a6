# Checks that every file in source/ includes only its own layer and the layers below it:
#   cmake -DSOURCE_DIR=<folder> -P cmake/CheckLayers.cmake
# Prints each forbidden include as "<file>: <include> (<why>)" and fails when there is one.

cmake_minimum_required(VERSION 3.22)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "SOURCE_DIR is not a folder: '${SOURCE_DIR}'")
endif()

# The layers, lowest first, and what each folder may include of ours.
set(layers engine analysis loading presets processor editor)
set(allowed_engine engine)
set(allowed_analysis analysis engine)
set(allowed_loading loading analysis engine)
set(allowed_presets presets loading analysis engine)
set(allowed_processor processor presets loading analysis engine)
set(allowed_editor editor processor presets loading analysis engine)

# The player and the analysis run without windows or a plug-in host: the JUCE modules they may use.
set(juce_allowed_engine juce_core juce_audio_basics juce_dsp)
set(juce_allowed_analysis juce_core juce_audio_basics juce_dsp juce_events)

string(REPLACE ";" ", " layer_names "${layers}")
set(violations)
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
list(SORT files)
foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" layer "${file}")
    if(NOT file MATCHES "/" OR NOT layer IN_LIST layers)
        list(APPEND violations "${file}: not in a layer folder (${layer_names})")
        continue()
    endif()

    file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
        string(REGEX MATCH "include[ \t]*[<\"]([^>\"]+)[>\"]" _ "${line}")
        set(included "${CMAKE_MATCH_1}")
        string(REGEX MATCH "^[^/]+" top "${included}")
        if(included MATCHES "^\\.\\./")
            list(APPEND violations "${file}: ${included} (name folders from source/, not with ../)")
        elseif(top IN_LIST layers AND NOT top IN_LIST allowed_${layer})
            string(REPLACE ";" ", " may "${allowed_${layer}}")
            list(APPEND violations "${file}: ${included} (${layer} may include ${may})")
        elseif(top MATCHES "^juce_" AND DEFINED juce_allowed_${layer} AND NOT top IN_LIST juce_allowed_${layer})
            string(REPLACE ";" ", " may "${juce_allowed_${layer}}")
            list(APPEND violations "${file}: ${included} (${layer} may use ${may})")
        endif()
    endforeach()
endforeach()

list(LENGTH files checked)
if(violations)
    foreach(violation IN LISTS violations)
        message(NOTICE "forbidden include: ${violation}")
    endforeach()
    list(LENGTH violations count)
    message(FATAL_ERROR "${count} forbidden include(s) in ${checked} files")
endif()
message(STATUS "${checked} files include only their own layer and those below it")
