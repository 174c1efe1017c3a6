# vorlo_tests (GoogleTest) and the check that the source folders include only the layers below them.
if(NOT VORLO_BUILD_TESTS OR VORLO_FUZZ)
    return()
endif()

find_package(GTest REQUIRED)
find_package(X11 REQUIRED)
enable_testing()
include(GoogleTest)

file(GLOB_RECURSE VORLO_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
list(FILTER VORLO_TEST_SOURCES EXCLUDE REGEX "/tests/fuzz/")
add_executable(vorlo_tests ${VORLO_TEST_SOURCES})
target_include_directories(vorlo_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vorlo_tests PRIVATE Vorlo vorlo_corpus GTest::gtest GTest::gmock X11::X11)
vorlo_add_warnings(vorlo_tests)
target_compile_definitions(vorlo_tests PRIVATE VORLO_GOLDEN_DIR="${CMAKE_SOURCE_DIR}/tests/processor/golden"
    VORLO_FIXTURE_DIR="${CMAKE_SOURCE_DIR}/tests/presets/fixtures")
# Real pointer events for the window tests; without XTest they skip.
if(X11_Xtst_FOUND)
    target_link_libraries(vorlo_tests PRIVATE X11::Xtst)
    target_compile_definitions(vorlo_tests PRIVATE VORLO_HAVE_XTEST=1)
endif()
gtest_discover_tests(vorlo_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "-*Drag.*"
    PROPERTIES TIMEOUT 600)
# The drags out of the window move the X server's one pointer, and another test's window opening
# over the drop target would take the drop: they run alone.
gtest_discover_tests(vorlo_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "*Drag.*"
    PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)

# Fails when a file in source/ includes a layer above its own (the rules are in CheckLayers.cmake).
add_test(NAME SourceLayers
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/source -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
add_test(NAME SourceLayersCheckReportsEachForbiddenInclude
    COMMAND ${CMAKE_COMMAND} -DCHECK=${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}
        -P ${CMAKE_SOURCE_DIR}/tests/layers/CheckLayersTest.cmake)
