# Run at build time, after a test program is linked: lists its tests and
# writes a CTest file that registers one CTest test per GoogleTest suite,
# "<program>.<Suite>", running that suite's cases in one process. Starting a
# sanitised test program costs about a second, so a process per case would
# spend more time starting than testing; the test main puts the process back
# in order between the cases of a suite.
#
# Inputs: PROGRAM (the test program), NAME (its short name), OUTPUT (the
# CTest file to write), TIMEOUT (seconds per suite), ENVIRONMENT (the
# variables CTest sets, separated by "|"), PER_CASE (suites, separated by
# "|", whose cases each run in a process of their own, "<program>.<Suite>.<Case>").
cmake_policy(VERSION 3.16)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env TZ=Asia/Seoul LANG=C.UTF-8 LC_ALL=C.UTF-8
          "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${errors}${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
string(REPLACE "|" ";" PER_CASE "${PER_CASE}")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.")
    # A suite's line: "Suite." or "Prefix/Suite/0.  # TypeParam = ...".
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)")
    # A case's line (a failed MATCHES clears CMAKE_MATCH_1, so it is kept
    # before the next test).
    set(case "${CMAKE_MATCH_1}")
    if(suite AND NOT suite MATCHES "^DISABLED_" AND NOT case MATCHES "^DISABLED_")
      list(APPEND suites "${suite}")
      list(APPEND "cases_${suite}" "${case}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

string(REPLACE "|" ";" ENVIRONMENT "${ENVIRONMENT}")
set(content "# Written by ZumiListSuites.cmake from ${PROGRAM}\n")
foreach(suite IN LISTS suites)
  # A suite whose cases each bring a session bus of their own and take it
  # away again: GLib keeps one session-bus connection a process, and a
  # closed one that something still holds is what every later case would
  # get, so each case starts with a process of its own.
  if(suite IN_LIST PER_CASE)
    foreach(case IN LISTS "cases_${suite}")
      set(test "${NAME}.${suite}.${case}")
      string(APPEND content
        "add_test([=[${test}]=] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.${case}]==] --gtest_brief=1)\n"
        "set_tests_properties([=[${test}]=] PROPERTIES TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
    endforeach()
    continue()
  endif()
  set(test "${NAME}.${suite}")
  string(APPEND content
    "add_test([=[${test}]=] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==] --gtest_brief=1)\n"
    "set_tests_properties([=[${test}]=] PROPERTIES TIMEOUT ${TIMEOUT} ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
  # A suite that opens a real window and plays real input on it against the
  # real clock (named "...WindowTest"; the tests' display session refuses
  # any other name) tests timing itself: it runs alone, as the other suites
  # running beside it on every core would shift that timing.
  if(suite MATCHES "WindowTest$")
    string(APPEND content "set_tests_properties([=[${test}]=] PROPERTIES RUN_SERIAL TRUE LABELS real-window)\n")
  endif()
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${PROGRAM} lists no tests")
endif()
file(WRITE "${OUTPUT}" "${content}")
