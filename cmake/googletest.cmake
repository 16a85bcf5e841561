# GoogleTest and GoogleMock as GTest::gtest, GTest::gtest_main and
# GTest::gmock. A native build takes the installed package (Debian's
# libgtest-dev and libgmock-dev); a cross build (i386, MinGW) has no package
# of its own kind, so it builds GoogleTest's sources with its own compiler.
# QOR_GOOGLETEST_SOURCE_DIR names another source tree.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest CONFIG QUIET)
endif()

if(GTest_FOUND AND TARGET GTest::gmock)
  message(STATUS "GoogleTest: the installed package ${GTest_DIR}")
  return()
endif()

# The sources are the build machine's, outside a cross build's root.
find_path(QOR_GOOGLETEST_SOURCE_DIR
  NAMES googletest/include/gtest/gtest.h googlemock/include/gmock/gmock.h
  PATHS /usr/src /usr/local/src
  PATH_SUFFIXES googletest
  NO_CMAKE_FIND_ROOT_PATH
  DOC "GoogleTest's source tree, for builds that cannot use an installed GoogleTest")
if(NOT QOR_GOOGLETEST_SOURCE_DIR)
  message(FATAL_ERROR "GoogleTest not found: install libgtest-dev and libgmock-dev (native) or "
                      "googletest (sources), or set QOR_GOOGLETEST_SOURCE_DIR")
endif()
message(STATUS "GoogleTest: built from ${QOR_GOOGLETEST_SOURCE_DIR}")

set(INSTALL_GTEST OFF CACHE BOOL "GoogleTest is built for the tests only, never installed")
# Added before our warning flags: GoogleTest's warnings are its own.
add_subdirectory(${QOR_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL
                 SYSTEM)
# The names the installed package gives them, where the sources do not.
foreach(library IN ITEMS gtest gtest_main gmock)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
