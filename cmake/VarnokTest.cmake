# varnok_test(NAME SOURCES... LIBS ...): one GoogleTest executable, run headless under CTest.
function(varnok_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest Qt6::Core)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config;LANG=ru_RU.UTF-8;LC_ALL=;ASAN_OPTIONS=detect_leaks=0"
    TIMEOUT 900)
endfunction()

# The server engine: tests registered a second time as <name>_pg, against a throwaway PostgreSQL
# cluster that tests/CMakeLists.txt starts before them and stops after them, failed or not.
set(VARNOK_PG_BIN /usr/lib/postgresql/15/bin CACHE PATH "Where initdb and pg_ctl of PostgreSQL 15 are")
if(EXISTS ${VARNOK_PG_BIN}/initdb AND EXISTS ${VARNOK_PG_BIN}/pg_ctl)
  set(VARNOK_PG_TESTS ON)
  # A short folder of its own per build tree: the socket's path must stay under its length limit.
  string(MD5 _varnok_pg_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${_varnok_pg_hash}" 0 12 _varnok_pg_hash)
  set(VARNOK_PG_CLUSTER /tmp/varnok-pg-${_varnok_pg_hash})
else()
  set(VARNOK_PG_TESTS OFF)
  message(STATUS "PostgreSQL 15 not found in ${VARNOK_PG_BIN}: the tests run on SQLite only")
endif()

function(varnok_test_pg name)
  if(NOT VARNOK_PG_TESTS)
    return()
  endif()
  add_test(NAME ${name}_pg COMMAND ${name})
  get_test_property(${name} ENVIRONMENT env)
  set_tests_properties(${name}_pg PROPERTIES
    ENVIRONMENT "${env};VARNOK_TEST_PG=host=${VARNOK_PG_CLUSTER} user=varnok"
    FIXTURES_REQUIRED varnok_pg_cluster
    TIMEOUT 900)
endfunction()
