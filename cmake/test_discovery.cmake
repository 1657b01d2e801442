# mxd_discover_tests(TARGET LABEL label [SERIAL gtest-filter]): the target's gtest cases as
# ctest tests. A GTEST_SKIP counts as skipped, not passed, so the run's summary can tell it. The
# cases of the SERIAL filter (timing bounds) run alone, so that a bound measures the program and
# not its neighbours.
include(GoogleTest)

function(mxd_discover_tests target)
  # One label: gtest_discover_tests splits a list of labels into further properties.
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL;SERIAL" "")
  set(skip SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(arg_SERIAL)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${arg_SERIAL}"
      PROPERTIES LABELS ${arg_LABEL} ${skip})
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "${arg_SERIAL}"
      PROPERTIES LABELS ${arg_LABEL} ${skip} RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${arg_LABEL} ${skip})
  endif()
endfunction()
