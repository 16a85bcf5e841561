# qor_test_executable(NAME SOURCE... [PROGRAM] [LOADS_PLUGIN_FILE]
#                     [TEST_PREFIX PREFIX] [RESOURCE_LOCK LOCK])
# An executable that the tests run, on every target build. On Windows it
# carries its runtime (-static), so that Wine needs no DLL beside it.
#   PROGRAM            a plain program that tests run by hand (add_test);
#                      otherwise a GoogleTest executable whose tests are
#                      discovered, and run under Wine on a Windows build;
#   LOADS_PLUGIN_FILE  it loads the built library file (qor_load_plugin_file);
#   TEST_PREFIX        put before each discovered test's name, so that two
#                      executables built from the same sources list no name
#                      twice;
#   RESOURCE_LOCK      its tests take turns with every other test holding LOCK.
include(GoogleTest)

function(qor_test_executable name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PROGRAM;LOADS_PLUGIN_FILE" "TEST_PREFIX;RESOURCE_LOCK"
                        "")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
  if(arg_LOADS_PLUGIN_FILE)
    qor_load_plugin_file(${name})
  endif()
  if(arg_PROGRAM)
    return()
  endif()

  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock)
  if(WIN32)
    # Waits at exit for GoogleTest's threads to have started; see the source.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/thread_start_windows.cpp)
    target_link_libraries(${name} PRIVATE qor_host)
  endif()
  set(properties TIMEOUT 300)
  if(arg_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${arg_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       TEST_PREFIX "${arg_TEST_PREFIX}" PROPERTIES ${properties})
endfunction()
