# his_add_module(NAME SOURCES...): one module library of the system, loaded by
# the component registry from the program folder.
function(his_add_module name)
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE his_common_ui)
  set_target_properties(${name} PROPERTIES PREFIX "lib" CXX_VISIBILITY_PRESET default)
  set_property(GLOBAL APPEND PROPERTY HIS_MODULES ${name})
endfunction()

# his_declare_component(LIBRARY CLASS_ID): the class identity whose object the
# library LIBRARY creates. Each library declares its own beside its target;
# the registry's table is made from these declarations by
# his_write_component_table, so the core names no library.
function(his_declare_component library class_id)
  set_property(GLOBAL APPEND PROPERTY HIS_COMPONENTS "${library}|${class_id}")
endfunction()

# Once every library has been declared: writes the registry's table (compiled
# into his_core) and componentids.h, the identities by library name
# (his::classid::drugbook), through which the interfaces name them.
function(his_write_component_table)
  get_property(entries GLOBAL PROPERTY HIS_COMPONENTS)
  set(rows "")
  set(ids "")
  foreach(entry ${entries})
    string(REPLACE "|" ";" pair "${entry}")
    list(GET pair 0 library)
    list(GET pair 1 class_id)
    string(MAKE_C_IDENTIFIER "${library}" name)
    string(APPEND rows "        {QStringLiteral(\"${class_id}\"), QStringLiteral(\"${library}\")},\n")
    string(APPEND ids "inline constexpr char ${name}[] = \"${class_id}\";\n")
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/generated)
  set(notice "// Made by the build from each library's his_declare_component: do not edit.")
  file(CONFIGURE OUTPUT ${dir}/componentids.h @ONLY CONTENT
"#pragma once\n\n@notice@\nnamespace his::classid {\n\n@ids@\n}  // namespace his::classid\n")
  file(CONFIGURE OUTPUT ${dir}/componenttable.cpp @ONLY CONTENT
"@notice@\n#include \"registry.h\"\n\nnamespace his::registry {\n
const QList<ComponentInfo>& components()\n{\n    static const QList<ComponentInfo> table = {\n@rows@    };\n    return table;\n}\n
}  // namespace his::registry\n")
  target_sources(his_core PRIVATE ${dir}/componenttable.cpp)
  target_include_directories(his_core PUBLIC ${dir})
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
