# Compiles one-line probes with a layer's own include path: each header of a
# folder the layer may use must be found, each header of a folder it may
# not use must fail as not found. Run with cmake -P and:
#   COMPILER  the C++ compiler
#   DIRS      the layer's include directories
#   ALLOWED   headers it may include     FORBIDDEN  headers it may not
#   WORK      a folder for the probe files
cmake_minimum_required(VERSION 3.25)

set(flags -std=c++20 -fsyntax-only)
foreach(dir ${DIRS})
  list(APPEND flags -I${dir})
endforeach()
set(faults "")
foreach(kind ALLOWED FORBIDDEN)
  foreach(header ${${kind}})
    string(MAKE_C_IDENTIFIER ${header} name)
    set(probe ${WORK}/${name}.cpp)
    file(WRITE ${probe} "#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} ${flags} ${probe} RESULT_VARIABLE rc ERROR_VARIABLE err
                    OUTPUT_QUIET)
    if(kind STREQUAL "ALLOWED" AND NOT rc EQUAL 0)
      string(APPEND faults "${header} should be found and compile:\n${err}\n")
    elseif(kind STREQUAL "FORBIDDEN")
      if(rc EQUAL 0)
        string(APPEND faults "${header} compiles, but this layer may not use it\n")
      elseif(NOT err MATCHES "${header}: No such file|'${header}' file not found")
        string(APPEND faults "${header} failed, but not as a header not found:\n${err}\n")
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
message(STATUS "found: ${ALLOWED}; not found: ${FORBIDDEN}")
