# Lists the dynamic symbols that LIBRARY defines and fails unless they are
# exactly the five native methods of com.example.Corvassa, or the names
# EXPECTED lists (separated by semicolons) when it is given.
find_program(NM NAMES nm REQUIRED)
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(exported "")
foreach(line IN LISTS lines)
  # "address type name"; version-node symbols (type A) are not functions.
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$" AND NOT CMAKE_MATCH_1 STREQUAL "A")
    list(APPEND exported "${CMAKE_MATCH_2}")
  endif()
endforeach()
list(SORT exported)
if(DEFINED EXPECTED)
  set(expected ${EXPECTED})
  list(SORT expected)
else()
  set(expected
    Java_com_example_Corvassa_destroyAudioProcessor
    Java_com_example_Corvassa_initAudioProcessor
    Java_com_example_Corvassa_loadConfig
    Java_com_example_Corvassa_processAudio
    Java_com_example_Corvassa_updateAudioParams)
endif()
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exports of ${LIBRARY}:\n  ${exported}\nexpected:\n  ${expected}")
endif()
message(STATUS "exports: ${exported}")
