# QUORVEL_SANITIZE: the sanitizers the whole build is compiled with, tests
# included; a list of address, undefined and thread. Frame pointers stay so
# every report names its callers.
set(QUORVEL_SANITIZE "" CACHE STRING "Sanitizers for the whole build: a list of address, undefined, thread")

set(quorvel_sanitizers ${QUORVEL_SANITIZE})
string(REPLACE "," ";" quorvel_sanitizers "${quorvel_sanitizers}")
if(QUORVEL_FUZZ)
  # Fuzzing always runs under address and undefined.
  list(APPEND quorvel_sanitizers address undefined)
endif()
foreach(s ${quorvel_sanitizers})
  if(NOT s MATCHES "^(address|undefined|thread)$")
    message(FATAL_ERROR "QUORVEL_SANITIZE: unknown sanitizer '${s}' (address, undefined, thread)")
  endif()
endforeach()
if("thread" IN_LIST quorvel_sanitizers AND "address" IN_LIST quorvel_sanitizers)
  message(FATAL_ERROR "QUORVEL_SANITIZE: thread and address cannot be combined")
endif()

if(quorvel_sanitizers)
  list(REMOVE_DUPLICATES quorvel_sanitizers)
  list(JOIN quorvel_sanitizers "," quorvel_sanitize_flags)
  add_compile_options(-fsanitize=${quorvel_sanitize_flags} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${quorvel_sanitize_flags})
  if("undefined" IN_LIST quorvel_sanitizers AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang's shared libraries leave the runtime to the program; its C++
    # checks need the C++ part of that runtime in every program.
    add_link_options($<$<LINK_LANGUAGE:CXX>:-fsanitize-link-c++-runtime>)
  endif()
  message(STATUS "Sanitizers: ${quorvel_sanitize_flags}")
endif()
