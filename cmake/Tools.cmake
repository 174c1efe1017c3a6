# Measuring and checking tools, not shipped.

find_package(X11)

# The VST3 check host of tools/host-checks; it compiles JUCE again, with plug-in hosting.
if(VORLO_BUILD_HOST_CHECK AND X11_FOUND AND NOT VORLO_FUZZ AND NOT VORLO_SANITIZE)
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

# Finds, closes and clicks windows through the X server for the host checks; they skip without it.
if(X11_FOUND AND X11_Xtst_FOUND AND NOT VORLO_FUZZ)
    add_executable(vorlo_xctl ${CMAKE_SOURCE_DIR}/tools/x11/xctl.c)
    target_link_libraries(vorlo_xctl PRIVATE X11::X11 X11::Xtst)
endif()

# An empty JUCE window, the control beside which tools/standalone/play-check measures the window.
if(VORLO_BUILD_PLUGIN_FORMATS AND NOT VORLO_FUZZ)
    add_executable(vorlo_bare_window ${CMAKE_SOURCE_DIR}/tools/bare_window/BareWindow.cpp)
    target_link_libraries(vorlo_bare_window PRIVATE Vorlo)
    vorlo_add_warnings(vorlo_bare_window)
endif()

# Writes the host state of an instance playing a break, which the real-host checks hand to hosts.
if(VORLO_BUILD_PLUGIN_FORMATS AND NOT VORLO_FUZZ)
    add_executable(vorlo_session_state ${CMAKE_SOURCE_DIR}/tools/session_state/SessionState.cpp)
    target_link_libraries(vorlo_session_state PRIVATE Vorlo)
    vorlo_add_warnings(vorlo_session_state)
endif()
