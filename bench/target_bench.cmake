# qor_target_bench, the timing program of every target build (see
# bench/target_bench.cpp): plain C++ on the substitute host, so it builds
# with MinGW and -m32 as well as natively. Included from the top-level
# CMakeLists with the tests or the benchmarks; a smoke test with small
# sources and checked answers keeps it from rotting.
qor_test_executable(qor_target_bench PROGRAM LOADS_PLUGIN_FILE
  ${PROJECT_SOURCE_DIR}/bench/target_bench.cpp
  ${PROJECT_SOURCE_DIR}/bench/byte_counts.cpp
  ${PROJECT_SOURCE_DIR}/bench/corpus.cpp
  ${PROJECT_SOURCE_DIR}/bench/jobs.cpp
  ${PROJECT_SOURCE_DIR}/bench/plugin_session.cpp)
target_link_libraries(qor_target_bench PRIVATE qor_host qor_reference)

# The same program with the plug-in's objects linked in, so that it can
# choose the engine's kernel (--kernel).
qor_test_executable(qor_target_bench_linked PROGRAM
                    $<TARGET_PROPERTY:qor_target_bench,SOURCES>)
target_link_libraries(qor_target_bench_linked PRIVATE qor_host qor_reference ${QOR_LIBRARY_OBJECTS})
target_compile_definitions(qor_target_bench_linked PRIVATE QOR_TARGET_BENCH_LINKED
                           QORSJIS_PLUGIN_PATH="")

if(QOR_BUILD_TESTS)
  add_test(NAME bench.target_bench_smoke COMMAND qor_target_bench --smoke)
  add_test(NAME bench.target_bench_linked_smoke
           COMMAND qor_target_bench_linked --smoke --kernel scalar)
endif()

# qor_call_bench (see bench/call_bench.cpp): one call on a short record,
# through the library file beside the lean twin in the same process.
add_executable(qor_call_bench
  ${PROJECT_SOURCE_DIR}/bench/call_bench.cpp
  ${PROJECT_SOURCE_DIR}/bench/lean_methods.cpp
  ${PROJECT_SOURCE_DIR}/bench/plugin_session.cpp)
target_include_directories(qor_call_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(qor_call_bench PRIVATE qor_host)
target_compile_definitions(qor_call_bench PRIVATE QORSJIS_PLUGIN_PATH="$<TARGET_FILE:qorsjis>")
add_dependencies(qor_call_bench qorsjis)
if(WIN32)
  target_link_options(qor_call_bench PRIVATE -static)
endif()
if(QOR_BUILD_TESTS)
  add_test(NAME bench.call_bench_smoke COMMAND qor_call_bench --smoke)
endif()
