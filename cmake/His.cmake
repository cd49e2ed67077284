# his_add_module(NAME SOURCES...): one module library of the system, loaded by
# the component registry from the program folder.
function(his_add_module name)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE his_common_ui)
  set_target_properties(${name} PROPERTIES PREFIX "lib" CXX_VISIBILITY_PRESET default)
  set_property(GLOBAL APPEND PROPERTY HIS_MODULES ${name})
endfunction()

# his_add_test(NAME SOURCES... [LIBS libs...]): a Qt Test registered with CTest.
# Every test runs offscreen with a Chinese locale and its own temporary program
# folder (the test support library makes it), never the build's bin folder.
# The time limit only catches a test that hangs: on a test server, under a
# full parallel run, the longest suites take about two minutes.
function(his_add_test name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_executable(${name} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE his_testsupport Qt6::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    BUILD_WITH_INSTALL_RPATH OFF BUILD_RPATH "${HIS_BIN_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=zh_CN.UTF-8;LC_ALL=C.UTF-8;HIS_BIN_DIR=${HIS_BIN_DIR};HIS_DB_PASSWORD=test-password-not-the-default"
    TIMEOUT 300)
endfunction()
