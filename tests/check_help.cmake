# Every program answers --version with its name and the project's version
# on the first line, and --help with a GNU usage line; every long option its
# --help names is in the README too, so that the README, the --help texts
# and the manual pages made from them do not drift apart.
#   cmake -DPROGRAM=path -DNAME=name -DVERSION=x.y.z -DREADME=path -P check_help.cmake
execute_process(COMMAND ${PROGRAM} --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NAME} --version: exit status ${status}")
endif()
if(NOT version MATCHES "^${NAME}( \\(tategaki\\))? ${VERSION}\n")
  message(FATAL_ERROR "${NAME} --version printed: ${version}")
endif()
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT help MATCHES "^Usage: ${NAME} ")
  message(FATAL_ERROR "${NAME} --help (exit status ${status}) printed: ${help}")
endif()
if(NOT help MATCHES "\nExit status:\n")
  message(FATAL_ERROR "${NAME} --help says nothing of the exit status")
endif()
file(READ ${README} readme)
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
foreach(option ${options})
  string(FIND "${readme}" "${option}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${NAME} --help names ${option}, which the README does not")
  endif()
endforeach()
