# Helpers that register test programs: Windows ones run under Wine, native ones under the sanitizers.

# How long ctest lets one test run before it counts as hung: about five times the slowest program
# on a busy 2-core machine (app_tests, near two minutes there).
set(ZUNO_TEST_TIMEOUT 600)

set(ZUNO_GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources (Debian's googletest package)")

# GoogleTest must link the same MSVC runtime as the code under test: the windows preset links it
# statically (MultiThreaded), CMake's default is the DLL.
if(DEFINED CMAKE_MSVC_RUNTIME_LIBRARY AND NOT CMAKE_MSVC_RUNTIME_LIBRARY MATCHES "DLL$")
  set(ZUNO_GTEST_SHARED_CRT OFF)
else()
  set(ZUNO_GTEST_SHARED_CRT ON)
endif()

macro(zuno_use_gtest)
  if(NOT TARGET gtest_main)
    if(EXISTS "${ZUNO_GTEST_SOURCE_DIR}/CMakeLists.txt")
      set(gtest_force_shared_crt ${ZUNO_GTEST_SHARED_CRT} CACHE BOOL "" FORCE)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
      add_subdirectory("${ZUNO_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
    else()
      find_package(GTest QUIET)
      if(NOT GTest_FOUND)
        include(FetchContent)
        FetchContent_Declare(googletest
          URL https://github.com/google/googletest/archive/refs/tags/v1.14.0.zip)
        set(gtest_force_shared_crt ${ZUNO_GTEST_SHARED_CRT} CACHE BOOL "" FORCE)
        FetchContent_MakeAvailable(googletest)
      else()
        add_library(gtest ALIAS GTest::gtest)
        add_library(gtest_main ALIAS GTest::gtest_main)
      endif()
    endif()
  endif()
endmacro()

# Every Wine test needs the prefix initialised and, without a DISPLAY, the shared Xvfb running.
function(zuno_wine_fixture)
  # Tests are looked up per directory, so remember globally that the fixture exists.
  get_property(done GLOBAL PROPERTY ZUNO_WINE_FIXTURE_ADDED)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY ZUNO_WINE_FIXTURE_ADDED TRUE)
  add_test(NAME wine.setup COMMAND "${ZUNO_WINE_RUN}" --state "${ZUNO_WINE_STATE}" --start)
  add_test(NAME wine.teardown COMMAND "${ZUNO_WINE_RUN}" --state "${ZUNO_WINE_STATE}" --stop)
  set_tests_properties(wine.setup PROPERTIES FIXTURES_SETUP wine TIMEOUT ${ZUNO_TEST_TIMEOUT})
  set_tests_properties(wine.teardown PROPERTIES FIXTURES_CLEANUP wine TIMEOUT ${ZUNO_TEST_TIMEOUT})
endfunction()

# zuno_add_test(NAME name SOURCES a.cpp b.cpp [LIBS lib...] [TIMEOUT seconds] [DESKTOP])
# One test program, registered as one ctest entry that runs all of its cases.
# DESKTOP marks programs that put windows in the foreground or name shots after it: the
# foreground window is shared by everything on the display, so they take turns.
function(zuno_add_test)
  cmake_parse_arguments(ARG "DESKTOP" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  zuno_use_gtest()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} gtest_main)
  target_include_directories(${ARG_NAME} PRIVATE "${CMAKE_SOURCE_DIR}/src" "${CMAKE_SOURCE_DIR}/tests")
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${ZUNO_TEST_TIMEOUT})
  endif()
  add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME} --gtest_color=no)
  set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_DESKTOP)
    set_tests_properties(${ARG_NAME} PROPERTIES RESOURCE_LOCK wine_desktop)
  endif()
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    zuno_wine_fixture()
    set_tests_properties(${ARG_NAME} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
