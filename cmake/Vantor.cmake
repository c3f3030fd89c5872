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

# vantor_program(NAME SOURCES ... LIBS ... VERSION a.b.c.d [COMMAND command])
# A program with its own four-part file version compiled in, installed with the others in
# <prefix>/lib/vantor-usb. COMMAND also puts it on the PATH under that name (a link in
# <prefix>/bin) with its man page, packaging/man/<command>.1. Every program is listed in the
# global properties VANTOR_PROGRAMS and VANTOR_COMMANDS (command=program), which the install
# test checks.
function(vantor_program name)
  cmake_parse_arguments(P "" "VERSION;COMMAND" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  if(P_VERSION)
    target_compile_definitions(${name} PRIVATE VANTOR_FILE_VERSION="${P_VERSION}")
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${VANTOR_LIBEXEC_DIR})
  set_property(GLOBAL APPEND PROPERTY VANTOR_PROGRAMS ${name})
  if(P_COMMAND)
    # Relative, so the link holds wherever the tree is installed or unpacked.
    set(link ${CMAKE_BINARY_DIR}/commands/${P_COMMAND})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/commands)
    file(CREATE_LINK ../${VANTOR_LIBEXEC_DIR}/${name} ${link} SYMBOLIC)
    install(FILES ${link} DESTINATION ${CMAKE_INSTALL_BINDIR})

    set(page ${PROJECT_SOURCE_DIR}/packaging/man/${P_COMMAND}.1)
    if(NOT EXISTS ${page})
      message(FATAL_ERROR "${P_COMMAND} is put on the PATH without its man page ${page}")
    endif()
    set(packed ${CMAKE_BINARY_DIR}/man/${P_COMMAND}.1.gz)
    add_custom_command(
      OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${CMAKE_BINARY_DIR}/man/${P_COMMAND}.1
      COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/man/${P_COMMAND}.1
      DEPENDS ${page}
      COMMENT "Compressing the man page of ${P_COMMAND}")
    add_custom_target(${name}_man ALL DEPENDS ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set_property(GLOBAL APPEND PROPERTY VANTOR_COMMANDS ${P_COMMAND}=${name})
  endif()
endfunction()
