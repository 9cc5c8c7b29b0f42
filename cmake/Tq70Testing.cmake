# tq70_add_test(<name> [GTEST] [QTEST [SKIPPABLE]] SOURCES <files...> [LIBS <targets...>]
#               [ENV <VAR=value...>] [TIMEOUT <s>] [LABELS <labels...>] [ARGS <arguments...>])
#
# Builds one test executable and registers it with CTest. Every run gets fresh home,
# settings, data and runtime folders below the build tree and the offscreen Qt platform.
# SKIPPABLE: a run in which a test function skipped and none failed counts as skipped, not passed.
function(tq70_add_test name)
  cmake_parse_arguments(T "GTEST;QTEST;SKIPPABLE" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} Threads::Threads)
  if(T_GTEST)
    find_package(GTest REQUIRED)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  if(T_QTEST)
    target_link_libraries(${name} PRIVATE Qt6::Test)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-isolated.sh ${CMAKE_CURRENT_BINARY_DIR}/home/${name}
            $<TARGET_FILE:${name}> ${T_ARGS})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;${T_ENV}")
  if(T_SKIPPABLE)
    if(NOT T_QTEST)
      message(FATAL_ERROR "tq70_add_test(${name}): SKIPPABLE reads QtTest's totals and needs QTEST")
    endif()
    # Only QtTest's closing lines with no failure, and nothing after them (a sanitizer's report at exit),
    # make the run skipped; anything else is judged by the exit code.
    set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION
      "Totals: [0-9]+ passed, 0 failed, [1-9][0-9]* skipped, [0-9]+ blacklisted, [0-9]+ms\n\\*+ Finished testing of [A-Za-z0-9_]+ \\*+\n$")
  endif()
endfunction()
