# SPDX-License-Identifier: BSD-3-Clause
# talven_library_part(NAME SOURCES...): an object library that becomes part
# of TALVEN.dll (Windows) and libtalven.a (native). Library code is built
# without exceptions or RTTI, so nothing can throw across an export.

function(talven_library_part name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PUBLIC TALVEN_BUILD)
  target_compile_options(${name} PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics)
  if(NOT TALVEN_WINDOWS)
    target_compile_definitions(${name} PUBLIC TALVEN_TRACE_CAPTURE)
    set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  set_property(GLOBAL APPEND PROPERTY TALVEN_PARTS ${name})
endfunction()

# talven_native_test(NAME SOURCES... [LIBS ...]): a GoogleTest program of the
# native build, registered with CTest.
function(talven_native_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE talven talven_sim GTest::gtest GTest::gtest_main ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  talven_test_pch(${name})
  add_test(NAME ${name} COMMAND ${name})
  # Every native test also runs once under valgrind memcheck (test-all.sh).
  set_tests_properties(${name} PROPERTIES LABELS valgrind)
endfunction()

# talven_test_pch_library(GTEST): the object library talven_test_pch that
# builds the precompiled GoogleTest header (GTEST: the tree's GoogleTest
# target) with the flags of the calling directory, for talven_test_pch.
function(talven_test_pch_library gtest)
  add_library(talven_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/test_pch.cpp)
  target_link_libraries(talven_test_pch PRIVATE ${gtest})
  target_precompile_headers(talven_test_pch PRIVATE <gtest/gtest.h>)
  set(TALVEN_TEST_PCH talven_test_pch PARENT_SCOPE)
endfunction()

# talven_test_pch(TARGET): TARGET's own test files use the precompiled
# GoogleTest header of the test programs (TALVEN_TEST_PCH, an object library
# built with the same flags); parsing that header was most of a test file's
# compile time. Library sources that a test program compiles again keep
# their own includes.
function(talven_test_pch target)
  if(NOT TALVEN_TEST_PCH)
    return()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${TALVEN_TEST_PCH})
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source NORMALIZE)
    string(FIND "${source}" "${PROJECT_SOURCE_DIR}/tests/" at)
    if(NOT at EQUAL 0)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# talven_label_tests(LABEL...): gives every test of the calling directory
# these CTest labels (ctest -L LABEL runs that part). Called last in each
# tests/ directory.
function(talven_label_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    set_property(TEST ${test} APPEND PROPERTY LABELS ${ARGN})
  endforeach()
endfunction()

# talven_concurrency_tests(TESTS test... [TARGETS target...]): the tests of
# the calling directory that run threads or signal handlers, where
# ThreadSanitizer has something to check. They get the CTest label
# concurrency; the target concurrency_tests builds what they run (each test
# program named like its test, and TARGETS), so a ThreadSanitizer tree can
# build and run only these.
function(talven_concurrency_tests)
  cmake_parse_arguments(C "" "" "TESTS;TARGETS" ${ARGN})
  foreach(test IN LISTS C_TESTS)
    set_property(TEST ${test} APPEND PROPERTY LABELS concurrency)
    if(TARGET ${test})
      add_dependencies(concurrency_tests ${test})
    endif()
  endforeach()
  foreach(target IN LISTS C_TARGETS)
    add_dependencies(concurrency_tests ${target})
  endforeach()
endfunction()
