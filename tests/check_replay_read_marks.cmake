# A replay's read marks are its own: two runs of a trace that skips (Tab)
# with fresh save places end alike, and neither reads nor writes the read
# marks of the user running them ($XDG_DATA_HOME); a run's marks are kept
# in its --save-dir, where the next run with that place reads them.
# -DREPLAY=... -DGAME=... -DTRACE=... -DWORK=...
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data)
function(replay save out)
  file(MAKE_DIRECTORY ${save})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${WORK}/data
            ${REPLAY} ${GAME} --input ${TRACE} --quiet-ms 3000 --save-dir ${save} --state
    RESULT_VARIABLE status OUTPUT_VARIABLE state ERROR_VARIABLE errors)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "tategaki-replay ended with status ${status}:\n${errors}")
  endif()
  string(REGEX MATCH "ScriptCursor [0-9]+" cursor "${state}")
  set(${out} "${cursor}" PARENT_SCOPE)
endfunction()
replay(${WORK}/first first)
replay(${WORK}/second second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "two runs with fresh save places ended apart: ${first}, then ${second}")
endif()
file(GLOB_RECURSE written ${WORK}/data/*)
if(written)
  message(FATAL_ERROR "the replay wrote into the user's data: ${written}")
endif()
if(NOT EXISTS ${WORK}/first/read-marks.txt)
  message(FATAL_ERROR "no read marks in the save place ${WORK}/first")
endif()
replay(${WORK}/first again)
if(again STREQUAL first)
  message(FATAL_ERROR "a second run in the same save place skipped no further (${again}): its marks were not read")
endif()
message(STATUS "fresh places: ${first} twice; the same place again: ${again}")
