# Plays the Arena through the Game program, headless: it must end by itself
# with exit code 0, the window and the level up, the director's lines and
# the sound check's states each in order, the scripted user's input, and no
# failure reported.
# cmake -DGAME=<Game program> -DARENA=<samples/Arena> -P PlaysHeadless.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env QUORVEL_SCRIPTED_INPUT=Assets/Config/ScriptedInput.toml ${GAME} -console
                WORKING_DIRECTORY ${ARENA} RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err TIMEOUT 100)
message("${out}${err}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "Game ended with ${code}")
endif()

function(expect_in_order)
  set(rest "${out}")
  foreach(line ${ARGN})
    string(FIND "${rest}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "\"${line}\" is missing or out of order")
    endif()
    string(SUBSTRING "${rest}" ${at} -1 rest)
  endforeach()
endfunction()

expect_in_order("Creating Graphics system (QuorvelEngine.dll!SysGraphicsInit)" "Starting Arena" "Selected GPU: "
                "Frame 30: planet" "Frame 60:" "Frame 90:" "Frame 120:" "Summary: 300 frames"
                "overlay paused: true, banner (0.00, 2.00, 0.00)" "Arena has ended")
# The crates fall, and each height is printed until they rest.
expect_in_order("Creating Physics system (QuorvelEngine.dll!SysPhysicsInit)" "Starting Arena"
                "Physics frame 10: CrateLow " "Physics frame 20: " "crates at rest" "Arena has ended")
# A ball dropped on the crate's cooked collision mesh rests on its top.
expect_in_order("Starting Arena" "Ball at rest on the crate at height 2.50" "Arena has ended")
# The overlay drawn offscreen and composited, and never a failed call.
expect_in_order("Frame 30:" "Overlay at render scale 0.50" "Frame 60:" "Overlay blurred: true" "Frame 90:"
                "Overlay drawn directly again" "Arena has ended")
string(FIND "${out}${err}" "HRESULT Failure" failure)
if(NOT failure EQUAL -1)
  message(FATAL_ERROR "A call failed while the Arena played")
endif()
expect_in_order("Music: STARTING\n" "Music: PLAYING\n" "Space\n" "Jump: STARTING\n" "Jump: PLAYING\n"
                "Jump: STOPPED\n" "Music: STOPPING\n" "Music: STOPPED\n" "Arena has ended")
expect_in_order("Key 68 up, held " "Player stopped at (" "Jump (player 1)\n" "Pad 1 connected (player 2)\n"
                "Pad 1 pressed A (player 2)\n" "Arena has ended")
expect_in_order("Jump (player 1)\n" "Jump (player 2)\n" "Arena has ended")
# The views: where the two viewports lie, then the walking sprite each second.
expect_in_order("Main view (0, 0, 1280 x 720), picture in picture (854, 480, 425 x 238)" "After 1 s: frame "
                "After 2 s: frame " "Arena has ended")
# The HUD surface is drawn each frame; its id and text size each second.
expect_in_order("Starting Arena" "HUD after 1 s: surface 2, frame text " "HUD after 2 s: surface 2, frame text "
                "Arena has ended")
# The capsule walks its square and the gun reports its hits on the crate.
expect_in_order("Walker frame 10: (" "Walker frame 20: (" "Arena has ended")
expect_in_order("Starting Arena" "gun_hits " "Arena has ended")
# The spinning cube and the walker's clip (once round in 1.34 s), each second.
expect_in_order("Models after 1 s: frame " "Bend finished 0\n" "Models after 2 s: frame " "Bend finished 1\n"
                "Arena has ended")
