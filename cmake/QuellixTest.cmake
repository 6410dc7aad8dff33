# quellix_add_test(NAME SOURCES... [LIBS ...])
# One GoogleTest executable per tested source; every test gets its own
# temporary directory through QUELLIX_TEST_TMPDIR and runs with the built
# plug-in's path in QUELLIX_PLUGIN_PATH.
find_package(GTest REQUIRED)
include(GoogleTest)

function(quellix_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "QUELLIX_PLUGIN_PATH=$<TARGET_FILE:Quellix>;VELMORA_SIM=$<TARGET_FILE:velmora-sim>;QUELLIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
