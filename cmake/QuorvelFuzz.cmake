# Fuzz targets. quorvel_fuzz(<name> SOURCES <files> LIBS <targets> CORPUS <dir>)
# builds, from sources that define LLVMFuzzerTestOneInput:
# - always, a replay program fuzz-<name>-replay and a CTest test
#   FuzzCorpus.<name> that runs every file of the corpus folder (kept crash
#   inputs included) through the target;
# - with -DQUORVEL_FUZZ=ON under clang, the libFuzzer program fuzz-<name>.
# scripts/fuzz runs the libFuzzer programs from the list this module writes
# to fuzz-targets.txt in the build folder.
option(QUORVEL_FUZZ "Build the libFuzzer programs (clang only)" OFF)

# Makes target depend on every shared library of the project, once all are
# defined: programs load some of them only at run time, by name.
function(quorvel_depend_on_libraries target)
  # A deferred call reads its arguments when it runs: spell them out now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL
                 quorvel_add_library_dependencies [[${target}]] [[${CMAKE_SOURCE_DIR}]])")
endfunction()
function(quorvel_add_library_dependencies target dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      add_dependencies(${target} ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    quorvel_add_library_dependencies(${target} ${sub})
  endforeach()
endfunction()

set(QUORVEL_FUZZ_MANIFEST ${CMAKE_BINARY_DIR}/fuzz-targets.txt)
file(WRITE ${QUORVEL_FUZZ_MANIFEST} "")

if(QUORVEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUORVEL_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Coverage for libFuzzer in every library a target reaches, not only in
  # the target itself (QuorvelSanitize adds address and undefined).
  add_compile_options(-fsanitize=fuzzer-no-link)

  # QuorvelFuzzers builds every fuzz program and every shared library, since
  # targets reach some libraries only at run time, by name.
  add_custom_target(QuorvelFuzzers)
  quorvel_depend_on_libraries(QuorvelFuzzers)
endif()

add_library(QuorvelFuzzReplay OBJECT ${CMAKE_CURRENT_LIST_DIR}/FuzzReplay.cpp)

function(quorvel_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_SOURCES OR NOT F_CORPUS)
    message(FATAL_ERROR "quorvel_fuzz(${name}): SOURCES and CORPUS are required")
  endif()
  get_filename_component(corpus ${F_CORPUS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})

  add_executable(fuzz-${name}-replay ${F_SOURCES} $<TARGET_OBJECTS:QuorvelFuzzReplay>)
  target_link_libraries(fuzz-${name}-replay PRIVATE ${F_LIBS} Threads::Threads)
  add_test(NAME FuzzCorpus.${name} COMMAND fuzz-${name}-replay ${corpus} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(FuzzCorpus.${name} PROPERTIES LABELS fuzz ENVIRONMENT "QUORVEL_BIN=${QUORVEL_BIN}")

  if(QUORVEL_FUZZ)
    add_executable(fuzz-${name} ${F_SOURCES})
    target_link_libraries(fuzz-${name} PRIVATE ${F_LIBS} Threads::Threads)
    target_link_options(fuzz-${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(QuorvelFuzzers fuzz-${name})
    file(APPEND ${QUORVEL_FUZZ_MANIFEST} "${name}\t${QUORVEL_BIN}/fuzz-${name}\t${corpus}\t${CMAKE_CURRENT_SOURCE_DIR}\n")
  endif()
endfunction()
