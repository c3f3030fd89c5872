# One helper per kind of target, so every test and program is wired the same way.

# vantor_test(NAME SOURCES a.cpp b.cpp LIBS lib...)
# A GoogleTest executable run by ctest without a display, in its own temporary runtime dir.
function(vantor_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VANTOR_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    VANTOR_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# vantor_program(NAME SOURCES ... LIBS ... VERSION a.b.c.d)
# A program with its own four-part file version compiled in.
function(vantor_program name)
  cmake_parse_arguments(P "" "VERSION" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  if(P_VERSION)
    target_compile_definitions(${name} PRIVATE VANTOR_FILE_VERSION="${P_VERSION}")
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${VANTOR_LIBEXEC_DIR})
endfunction()
