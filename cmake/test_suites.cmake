# vl_add_test_suites(<target> LABEL <label> PROCESSORS <n> SUITE_SIZE <n>
#                    [ONE_PER_TEST <suite>...])
#
# Makes one CTest test of every Google Test suite of <target>, which runs the suite's tests in
# one process (--gtest_filter=<suite>.*): a test program on the application loads Qt and its QML
# for each process, which cost about as much as the tests themselves when every test had a
# process of its own. The suites are listed when ctest runs (the program is asked with
# --gtest_list_tests once it is newer than the list), as CMake's gtest_discover_tests does in
# its PRE_TEST mode.
#
# A suite of more than SUITE_SIZE tests runs in parts of about equal size (with a size of 1,
# a process per test), so that no suite becomes the one long test that the run waits for at
# its end; the suites named after ONE_PER_TEST keep a process per test, where single tests
# take seconds.
#
# A CTest test is named after its suite (`LinkActionsTest`, `ServerlessOrNot/MigrationsGoldenTest`),
# a part after its suite and number (`States/LayoutFitTest:2`), and a test of a suite kept per
# test after the test (`StatusTickTest.QuietAfterTheLastChange`). One test still runs alone by
# its filter on the program itself.
set(VL_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/test_suites_list.cmake)

function(vl_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;PROCESSORS;SUITE_SIZE" "ONE_PER_TEST")
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
  set(list_file "${base}_tests.cmake")
  string(CONCAT content
    "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
    "  if(NOT EXISTS \"${list_file}\" OR\n"
    "     NOT \"${list_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
    "     NOT \"${list_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
    "     NOT \"${list_file}\" IS_NEWER_THAN \"${VL_TEST_SUITES_SCRIPT}\")\n"
    "    include(\"${VL_TEST_SUITES_SCRIPT}\")\n"
    "    vl_write_test_suites(\n"
    "      PROGRAM [==[$<TARGET_FILE:${target}>]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      OUTPUT [==[${list_file}]==]\n"
    "      LABEL [==[${arg_LABEL}]==]\n"
    "      PROCESSORS [==[${arg_PROCESSORS}]==]\n"
    "      SUITE_SIZE [==[${arg_SUITE_SIZE}]==]\n"
    "      ONE_PER_TEST [==[${arg_ONE_PER_TEST}]==])\n"
    "  endif()\n"
    "  include(\"${list_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
