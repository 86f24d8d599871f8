# vexa_add_test(NAME SOURCES src... [LIBS lib...] [DATA_TESTS pattern])
# One GoogleTest executable, run by ctest from the build folder so tests find
# VEXA.RSC and the tools beside them. The tests matching DATA_TESTS (a
# --gtest_filter pattern) read the shared test data: they run as a ctest test
# of their own, NAME_data, which ctest reports as skipped, not passed, when
# they skip for want of the data ("no test data at ...").
function(vexa_add_test name)
  cmake_parse_arguments(T "" "DATA_TESTS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # The hooks and the host they reach into come before GoogleTest, so that
  # nothing of the host is pulled in for a template GoogleTest also uses.
  target_link_libraries(${name} PRIVATE ${T_LIBS} vexa_host_test_hooks vexa_host GTest::gtest
    GTest::gtest_main
    Threads::Threads)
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
  if(T_DATA_TESTS)
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${T_DATA_TESTS}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    add_test(NAME ${name}_data COMMAND ${name} --gtest_filter=${T_DATA_TESTS}
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${name}_data PROPERTIES TIMEOUT 300
                         SKIP_REGULAR_EXPRESSION "no test data at ")
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
  # No test reads the configuration file of whoever runs it: a test that
  # wants one points XDG_CONFIG_HOME at its own.
  set(no_config "XDG_CONFIG_HOME=set:${CMAKE_BINARY_DIR}/no-config-home")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${no_config}")
  if(T_DATA_TESTS)
    set_tests_properties(${name}_data PROPERTIES ENVIRONMENT_MODIFICATION "${no_config}")
  endif()
endfunction()
