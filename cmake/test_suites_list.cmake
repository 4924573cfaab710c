# Run by ctest (see test_suites.cmake): asks a test program for its tests and writes the CTest
# tests of its suites into OUTPUT.
# ctest reads its files under old policies; these functions keep the ones they are written for.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# Output that says every test of the run was skipped: no test passed, the skipped ones are
# listed, and no list of failed tests follows (the only lines after the list that start with
# '[' would be gtest's). A run where some tests pass and others skip counts as passed, and one
# where a test fails as failed, whatever else was skipped.
set(VL_TEST_SKIPPED_ALL
  "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)+([^[\n][^\n]*\n)*[^[\n]*$")

function(vl_write_test_suites)
  # Not PARSE_ARGV: the list of suites comes as one argument, which this form splits.
  cmake_parse_arguments(arg "" "PROGRAM;WORKING_DIR;OUTPUT;LABEL;PROCESSORS;SUITE_SIZE" "ONE_PER_TEST" ${ARGN})
  execute_process(COMMAND "${arg_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${arg_PROGRAM} --gtest_list_tests failed (${result}):\n${output}${errors}")
  endif()
  # The comments after parameterised suites and cases print their parameters, which may hold
  # any character; the names themselves are identifiers, `/` and digits.
  string(REGEX REPLACE " *#[^\n]*" "" output "${output}")
  if(output MATCHES "[][;\\\\]")
    message(FATAL_ERROR "${arg_PROGRAM}: unexpected characters in the list of tests:\n${output}")
  endif()
  string(REPLACE "\n" ";" lines "${output}")

  # The suites in their order, and the tests of each.
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^Running main\\(\\) from ")
      continue()
    elseif(line MATCHES "^([A-Za-z0-9_/]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(tests_${suite} "")
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)$" AND NOT suite STREQUAL "")
      list(APPEND tests_${suite} "${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${arg_PROGRAM}: cannot read this line of its list of tests: '${line}'")
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    list(LENGTH tests_${suite} count)
    if(suite IN_LIST arg_ONE_PER_TEST OR arg_SUITE_SIZE EQUAL 1)
      foreach(test IN LISTS tests_${suite})
        _vl_add_suite_test("${suite}.${test}" "${suite}.${test}" "${test}")
      endforeach()
    elseif(count LESS_EQUAL arg_SUITE_SIZE)
      _vl_add_suite_test("${suite}" "${suite}.*" "")
    else()
      # A long suite runs in parts of about equal size, named <suite>:1, <suite>:2 ...
      math(EXPR parts "(${count} + ${arg_SUITE_SIZE} - 1) / ${arg_SUITE_SIZE}")
      set(first 0)
      foreach(part RANGE 1 ${parts})
        math(EXPR last "${count} * ${part} / ${parts} - 1")
        set(filter "")
        foreach(index RANGE ${first} ${last})
          list(GET tests_${suite} ${index} test)
          list(APPEND filter "${suite}.${test}")
        endforeach()
        list(JOIN filter ":" filter)
        _vl_add_suite_test("${suite}:${part}" "${filter}" "")
        math(EXPR first "${last} + 1")
      endforeach()
    endif()
  endforeach()
  file(WRITE "${arg_OUTPUT}" "${script}")
endfunction()

# Appends to `script` the CTest test <name>, which runs the program under <filter>; <test> is
# the test's own name where the CTest test runs one test, which says whether gtest disables it.
macro(_vl_add_suite_test name filter test)
  string(APPEND script
    "add_test([==[${name}]==] [==[${arg_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES\n"
    "  WORKING_DIRECTORY [==[${arg_WORKING_DIR}]==]\n"
    "  LABELS [==[${arg_LABEL}]==] PROCESSORS ${arg_PROCESSORS}\n"
    "  SKIP_REGULAR_EXPRESSION [==[${VL_TEST_SKIPPED_ALL}]==])\n")
  if("${test}" MATCHES "^DISABLED_" OR "${suite}" MATCHES "^DISABLED_")
    string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES DISABLED TRUE)\n")
  endif()
endmacro()

cmake_policy(POP)
