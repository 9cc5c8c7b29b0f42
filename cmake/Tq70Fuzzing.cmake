# tq70_add_fuzz(<name> SOURCES <files...> [LIBS <targets...>] [CORPUS <folder>])
#
# One fuzz harness (a file defining LLVMFuzzerTestOneInput) is built twice:
# - always, as the test fuzz_<name>, which replays every file of its committed seed corpus under the
#   build's sanitizers;
# - with TQ70_FUZZ (clang only), also as the libFuzzer binary fuzz_<name>_fuzzer for longer runs by hand.
# CORPUS defaults to corpus/<name> beside the calling CMakeLists.txt.
function(tq70_add_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_CORPUS)
    set(F_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  endif()
  tq70_add_test(fuzz_${name}
    SOURCES ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp
    LIBS ${F_LIBS}
    LABELS fuzz
    ARGS ${F_CORPUS})
  if(TQ70_FUZZ)
    add_executable(fuzz_${name}_fuzzer ${F_SOURCES})
    target_link_libraries(fuzz_${name}_fuzzer PRIVATE ${F_LIBS} Threads::Threads)
    target_link_options(fuzz_${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
