# SPDX-License-Identifier: BSD-3-Clause
include_guard(GLOBAL)
# Helpers of the support-library suites under tests/wine/win98 and winme
# (included once, by whichever of them comes first).
add_library(talven_wine_support STATIC ${PROJECT_SOURCE_DIR}/tests/wine/support/support_wine.cpp)
target_link_libraries(talven_wine_support PUBLIC talven_wine_harness)
target_compile_definitions(talven_wine_support PRIVATE
  STANDIN_DIR="${TALVEN_STANDIN_DIR}"
  RELEASE_TALVEN="$<TARGET_FILE:TALVEN>"
  TEST_TALVEN="$<TARGET_FILE:TALVEN_testdll>")
add_dependencies(talven_wine_support talven_standin_deviceif talven_standin_wnaspi32
  talven_standin_deviceif_lacking TALVEN TALVEN_testdll)

# talven_support_suite(NAME KIND SUITE_98|SUITE_ME)
function(talven_support_suite name kind suite)
  talven_wine_test(${name} ${kind} ${PROJECT_SOURCE_DIR}/tests/wine/support/support_library_suite.cpp
    DLL testdll LIBS talven_wine_support)
  target_compile_definitions(${name} PRIVATE ${suite})
  set_tests_properties(wine_${name} PROPERTIES RESOURCE_LOCK wine_${kind}_system_directory)
endfunction()
