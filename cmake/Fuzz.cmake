# libFuzzer targets, one per tests/fuzz/fuzz_*.cpp (clang; see tools/fuzz-smoke).
if(NOT VORLO_FUZZ)
    return()
endif()

file(GLOB VORLO_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*.cpp)
foreach(src IN LISTS VORLO_FUZZ_SOURCES)
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE Vorlo)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    vorlo_add_warnings(${name})
endforeach()
