# vorlo_bench: the speed of the player, the processor callback, loading and analysis.
if(NOT VORLO_BUILD_BENCH OR VORLO_FUZZ)
    return()
endif()

find_package(benchmark REQUIRED)
file(GLOB_RECURSE VORLO_BENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
add_executable(vorlo_bench ${VORLO_BENCH_SOURCES})
# The benchmarks build their inputs with the tests' support helpers.
target_include_directories(vorlo_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vorlo_bench PRIVATE Vorlo vorlo_corpus benchmark::benchmark)
vorlo_add_warnings(vorlo_bench)
