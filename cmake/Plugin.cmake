# The plug-in. Its shared-code target `Vorlo` is the one static library holding all of Vorlo's code
# and the JUCE modules it uses, compiled once; the formats, tests, benchmarks, fuzzers and tools
# link it, and linking it is enough: its usage requirements carry the include folders and the
# definitions that its headers and JUCE's need.

set(VORLO_WEBSITE "https://vorlo.dev")
set(VORLO_LV2_URI "${VORLO_WEBSITE}/plugins/vorlo")
# The host checks look the plug-in up by its URI.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/lv2-uri.txt" CONTENT "${VORLO_LV2_URI}\n")

juce_add_plugin(Vorlo
    PRODUCT_NAME "VORLO"
    COMPANY_NAME "Vorlo"
    COMPANY_WEBSITE "${VORLO_WEBSITE}"
    # The LV2 description writes it as the maintainer's foaf:mbox, which wants a mailto: IRI.
    COMPANY_EMAIL "mailto:hello@vorlo.dev"
    VERSION "${PROJECT_VERSION}"
    BUNDLE_ID "dev.vorlo.vorlo"
    PLUGIN_MANUFACTURER_CODE Vrlo
    PLUGIN_CODE Vrl1
    FORMATS VST3 LV2 Standalone
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI "${VORLO_LV2_URI}"
    VST3_CATEGORIES Instrument Sampler
    DESCRIPTION "Breakbeat slicing instrument")

file(GLOB_RECURSE VORLO_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/source/*.cpp ${CMAKE_SOURCE_DIR}/source/*.h)
target_sources(Vorlo PRIVATE ${VORLO_SOURCES})
target_include_directories(Vorlo PUBLIC ${CMAKE_SOURCE_DIR}/source)

# JUCE links its modules privately, so that their sources compile into this target only; what
# links it needs their headers, handed on here (their definitions JUCE already hands on).
target_include_directories(Vorlo INTERFACE ${JUCE_MODULES_DIR})

# Our warnings for our files only; JUCE's module sources in this target keep JUCE's flags.
set_source_files_properties(${VORLO_SOURCES} PROPERTIES COMPILE_OPTIONS "${VORLO_WARNING_FLAGS}")

target_compile_definitions(Vorlo
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=1
        JUCE_USE_MP3AUDIOFORMAT=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
        JucePlugin_LV2URI="${VORLO_LV2_URI}")

# The stand-alone app can also play through JACK (JUCE loads libjack at run time, when it is there).
set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
    PROPERTIES COMPILE_DEFINITIONS JUCE_JACK=1)

# Embedded fonts and images, when present; the README and the licence texts stay out.
file(GLOB VORLO_RESOURCE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.*)
list(FILTER VORLO_RESOURCE_FILES EXCLUDE REGEX "/README[^/]*$|\\.txt$")
if(VORLO_RESOURCE_FILES)
    juce_add_binary_data(VorloResources SOURCES ${VORLO_RESOURCE_FILES})
    set_target_properties(VorloResources PROPERTIES POSITION_INDEPENDENT_CODE ON)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VORLO_RESOURCE_FILES})
    target_link_libraries(Vorlo PRIVATE VorloResources)
    target_compile_definitions(Vorlo PUBLIC VORLO_HAS_RESOURCES=1)
endif()

target_link_libraries(Vorlo
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_cryptography
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        PkgConfig::VORLO_CODECS
        PkgConfig::RUBBERBAND
        juce::juce_recommended_config_flags)

# GCC 12 reports false dangling-pointer warnings inside JUCE's ListenerList.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(Vorlo PRIVATE -Wno-dangling-pointer)
endif()
