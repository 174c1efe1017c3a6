# The plug-in's shared-code target is the one static library holding all of Vorlo's code;
# the formats, the tests and the benchmarks link it so JUCE is compiled once.

set(VORLO_LV2_URI "https://vorlo.dev/plugins/vorlo")

juce_add_plugin(Vorlo
    PRODUCT_NAME "VORLO"
    COMPANY_NAME "Vorlo"
    COMPANY_WEBSITE "https://vorlo.dev"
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

# Warnings for our files only; JUCE's own sources keep JUCE's flags.
set(VORLO_WARNING_FLAGS -Wall -Wextra)
foreach(src IN LISTS VORLO_SOURCES)
    if(src MATCHES "\\.cpp$")
        set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "${VORLO_WARNING_FLAGS}")
    endif()
endforeach()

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

# Lets another executable use the shared code without compiling JUCE again.
function(vorlo_link_shared_code target)
    target_link_libraries(${target} PRIVATE Vorlo)
    target_include_directories(${target} PRIVATE
        $<TARGET_PROPERTY:Vorlo,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE
        $<TARGET_PROPERTY:Vorlo,COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE ${VORLO_WARNING_FLAGS})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-dangling-pointer)
    endif()
endfunction()

if(VORLO_BUILD_TESTS AND NOT VORLO_FUZZ)
    find_package(GTest REQUIRED)
    find_package(X11 REQUIRED)
    enable_testing()
    include(GoogleTest)
    file(GLOB_RECURSE VORLO_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
    list(FILTER VORLO_TEST_SOURCES EXCLUDE REGEX "/tests/fuzz/")
    add_executable(vorlo_tests ${VORLO_TEST_SOURCES})
    vorlo_link_shared_code(vorlo_tests)
    target_include_directories(vorlo_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(vorlo_tests PRIVATE GTest::gtest GTest::gmock X11::X11)
    target_compile_definitions(vorlo_tests PRIVATE
        VORLO_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus"
        VORLO_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/processor/golden")
    gtest_discover_tests(vorlo_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 600)
endif()

if(VORLO_BUILD_BENCH AND NOT VORLO_FUZZ)
    find_package(benchmark REQUIRED)
    file(GLOB_RECURSE VORLO_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
    add_executable(vorlo_bench ${VORLO_BENCH_SOURCES})
    vorlo_link_shared_code(vorlo_bench)
    target_include_directories(vorlo_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(vorlo_bench PRIVATE benchmark::benchmark)
    target_compile_definitions(vorlo_bench PRIVATE
        VORLO_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
endif()

if(VORLO_FUZZ)
    file(GLOB VORLO_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
    foreach(src IN LISTS VORLO_FUZZ_SOURCES)
        get_filename_component(name ${src} NAME_WE)
        add_executable(${name} ${src})
        vorlo_link_shared_code(${name})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    endforeach()
endif()

if(VORLO_BUILD_HOST_CHECK AND NOT VORLO_FUZZ AND NOT VORLO_SANITIZE)
    add_subdirectory(tools/vst3host)
endif()

if(NOT VORLO_FUZZ)
    add_subdirectory(tools/artwork)
endif()

# Onset-detection scores on the corpus (a measuring tool, not shipped).
if(VORLO_BUILD_BENCH AND NOT VORLO_FUZZ)
    add_executable(vorlo_onset_scores ${CMAKE_SOURCE_DIR}/tools/onset_scores/OnsetScores.cpp)
    vorlo_link_shared_code(vorlo_onset_scores)
    target_compile_definitions(vorlo_onset_scores PRIVATE
        VORLO_CORPUS_DIR="${CMAKE_SOURCE_DIR}/../shared/corpus")
endif()

# Renders the window into the README's pictures under docs/ (run it from the project root).
if(VORLO_BUILD_BENCH AND NOT VORLO_FUZZ)
    add_executable(vorlo_window_pictures ${CMAKE_SOURCE_DIR}/tools/window_pictures/WindowPictures.cpp)
    vorlo_link_shared_code(vorlo_window_pictures)
    target_include_directories(vorlo_window_pictures PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
