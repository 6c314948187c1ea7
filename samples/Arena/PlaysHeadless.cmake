# Plays the Arena through the Game program, headless: it must end by itself
# with exit code 0, its sound check having printed each state in order.
# cmake -DGAME=<Game program> -DARENA=<samples/Arena> -P PlaysHeadless.cmake
execute_process(COMMAND ${GAME} -console WORKING_DIRECTORY ${ARENA} RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 100)
message("${out}${err}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "Game ended with ${code}")
endif()
set(rest "${out}")
foreach(line "Starting Arena" "Music: STARTING" "Music: PLAYING" "Space" "Jump: STARTING" "Jump: PLAYING"
             "Jump: STOPPED" "Music: STOPPING" "Music: STOPPED" "Arena has ended")
  string(FIND "${rest}" "${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "\"${line}\" is missing or out of order")
  endif()
  string(SUBSTRING "${rest}" ${at} -1 rest)
endforeach()
