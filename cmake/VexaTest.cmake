# vexa_add_test(NAME SOURCES src... [LIBS lib...])
# One GoogleTest executable, run by ctest from the build folder so tests find
# VEXA.RSC and the tools beside them.
function(vexa_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  # A test may include any header of the tree by its path from the top.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(NOT "vexa_test_support" IN_LIST T_LIBS)
    target_compile_definitions(${name} PRIVATE
      VEXA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      VEXA_BINARY_DIR="${CMAKE_BINARY_DIR}"
      VEXA_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/../shared/testdata")
  endif()
  if(TARGET vexa_rsc)
    add_dependencies(${name} vexa_rsc)  # tests load the built VEXA.RSC
  endif()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
