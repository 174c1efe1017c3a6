# Measuring and checking tools, not shipped.

# The VST3 check host of tools/host-checks; it compiles JUCE again, with plug-in hosting.
if(VORLO_BUILD_HOST_CHECK AND NOT VORLO_FUZZ AND NOT VORLO_SANITIZE)
    add_subdirectory(tools/vst3host)
endif()

# Redraws the knob and button pictures in resources/ (run by hand, see its CMakeLists).
if(NOT VORLO_FUZZ)
    add_subdirectory(tools/artwork)
endif()

# Onset-detection scores on the corpus.
if(VORLO_BUILD_BENCH AND NOT VORLO_FUZZ)
    add_executable(vorlo_onset_scores ${CMAKE_SOURCE_DIR}/tools/onset_scores/OnsetScores.cpp)
    target_link_libraries(vorlo_onset_scores PRIVATE Vorlo vorlo_corpus)
    vorlo_add_warnings(vorlo_onset_scores)
endif()

# Renders the window into the README's pictures under docs/ (run it from the project root).
if(VORLO_BUILD_BENCH AND NOT VORLO_FUZZ)
    add_executable(vorlo_window_pictures ${CMAKE_SOURCE_DIR}/tools/window_pictures/WindowPictures.cpp)
    target_include_directories(vorlo_window_pictures PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(vorlo_window_pictures PRIVATE Vorlo)
    vorlo_add_warnings(vorlo_window_pictures)
endif()
