# Runs tategaki-replay on a game with --state and fails unless the run ends
# with status 0 and its state holds every line of EXPECTED ("Name value"
# lines, separated by "|"). Config, saves and the log go to SAVE_DIR, made
# empty first, so that no earlier run or other test changes the start.
# -DREPLAY=... -DGAME=... -DTRACE=... -DQUIET_MS=... -DSAVE_DIR=... -DEXPECTED=...
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${SAVE_DIR})
file(MAKE_DIRECTORY ${SAVE_DIR})
execute_process(
  COMMAND ${REPLAY} ${GAME} --input ${TRACE} --quiet-ms ${QUIET_MS} --save-dir ${SAVE_DIR} --state
  RESULT_VARIABLE status OUTPUT_VARIABLE state ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "tategaki-replay ended with status ${status}:\n${errors}\n${state}")
endif()
string(REPLACE "\n" ";" lines "${state}")
string(REPLACE "|" ";" expected "${EXPECTED}")
set(missing "")
foreach(line IN LISTS expected)
  if(NOT line IN_LIST lines)
    string(APPEND missing "  ${line}\n")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the state at the end lacks:\n${missing}it was:\n${state}")
endif()
message(STATUS "ended as expected:\n${state}")
