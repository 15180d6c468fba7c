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
