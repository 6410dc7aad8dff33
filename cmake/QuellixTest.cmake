# quellix_add_test(NAME SOURCES... [LIBS ...])
# One GoogleTest executable per tested source. Tests find the built plug-in
# through BUILT_QUELLIX_PLUGIN (QUELLIX_PLUGIN_PATH in the environment overrides it),
# and the built Quellix Trends through BUILT_TRENDS_PLUGIN.
if(NOT WIN32)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Test code is compiled for debugging, whatever the build type: -Og halves the
# time GCC spends on GoogleTest's macros, which is most of a build, and the
# code under test keeps the build's own optimisation.
function(quellix_test_compile_options target)
  target_compile_options(${target} PRIVATE -Og)
endfunction()

function(quellix_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  quellix_test_compile_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE BUILT_QUELLIX_PLUGIN="$<TARGET_FILE:Quellix>"
                                             BUILT_TRENDS_PLUGIN="${QUELLIX_TRENDS_LIBRARY}")
  add_dependencies(${name} Quellix quellix_trends)
  # A cross build's programs run elsewhere (under Wine: scripts/test-windows).
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
  endif()
endfunction()
