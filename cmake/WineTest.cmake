# CTest tests of the test programs, run under Wine in the build's private prefix.
# scripts/test.sh starts the persistent wineserver and Xvfb that these runs share.
# scripts/run_wine_test.sh runs each program: a program that has printed its GoogleTest
# summary and does not end, or that runs past its own limit a little before its time-out, is
# named with its threads' stacks and ended, instead of timing out silently.
set(WINE_TEST_ENV
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
    "WINEARCH=win32"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml="
    "LANG=en_US.UTF-8"
    "LC_ALL=en_US.UTF-8")

# Time-outs, in seconds, are sized for the slowest way the suite runs: under Wine in the qemu
# guest, which emulates the CPU. Each is about three times the program's longest time in four
# runs in the guest while the machine's 8 cores carried 15 to 20 runnable processes (one with
# a busy loop on each core beside it), so a quiet run takes well under a third of it. A
# program that took most of a minute there is split into GoogleTest shards, each its own CTest
# test with its own time-out; its shards take turns (they use the same device names, registry
# keys and files). The figures in comments are those longest times in seconds, of the whole
# program before it was split.
set(WINE_TEST_TIMEOUT 180)  # programs of up to 60
#   program                            time-out shards
set(WINE_TEST_PLAN
    "log_file_test                     150      2"  # 67, one test 19
    "vasselin_lifecycle_test           200      2"  # 101
    "vasselin_check_health_dialog_test 120      2"  # 68
    "vasselin_output_soak_test         180      3"  # 77, one test 43
    "prennik_misc_test                 150      2"  # 91
    "BitmapMethodTest                  180      2"  # 92, one test 20
    "vasselin_health_test              240      1"  # 75
    "log_process_test                  300      1"  # 98, one test 70
    "vasselin_buffered_test            180      2"  # 101
    "prennik_cycle_test                180      2"  # 105
    "prennik_modes_test                150      3"  # 131
    "quorret_model_test                240      3"  # 143; a shard 131 beside a second build
    "quorret_gui_test                  300      3"  # over 120, one test 26; a shard 138 beside a second build
    "quorret_wizard_views_test         250      4"  # 253
    "vasselin_printing_test            300      4"  # 207; a shard 122 beside a second build
    "vasselin_callback_test            150      6"  # 213
    "vasselin_output_test              300      6"  # over 300, one test 47
    )

# The time-out and shard count of a program, from WINE_TEST_PLAN or the default.
function(wine_test_plan target timeout_var shards_var)
  set(timeout ${WINE_TEST_TIMEOUT})
  set(shards 1)
  foreach(row IN LISTS WINE_TEST_PLAN)
    string(REGEX MATCHALL "[^ ]+" fields "${row}")
    list(GET fields 0 name)
    if(name STREQUAL target)
      list(GET fields 1 timeout)
      list(GET fields 2 shards)
    endif()
  endforeach()
  set(${timeout_var} ${timeout} PARENT_SCOPE)
  set(${shards_var} ${shards} PARENT_SCOPE)
endfunction()

function(add_wine_test target)
  wine_test_plan(${target} timeout shards)
  set(names)
  if(shards EQUAL 1)
    set(names ${target})
  else()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      list(APPEND names ${target}.shard${index})
    endforeach()
  endif()
  set(index 0)
  foreach(name IN LISTS names)
    add_test(NAME ${name}
             COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/run_wine_test.sh $<TARGET_FILE:${target}>
                     --gtest_color=no
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    set(env ${WINE_TEST_ENV} "KVR_TEST_TIMEOUT=${timeout}")
    if(shards GREATER 1)
      list(APPEND env "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${index}")
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${target})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout})
    math(EXPR index "${index} + 1")
  endforeach()
  set_property(GLOBAL PROPERTY WINE_TESTS_OF_${target} ${names})
endfunction()

# wine_test_property(target PROPERTY VALUES...): adds to a property of each CTest test of
# the program (each of its shards).
function(wine_test_property target property)
  get_property(names GLOBAL PROPERTY WINE_TESTS_OF_${target})
  set_property(TEST ${names} APPEND PROPERTY ${property} ${ARGN})
endfunction()

# A GoogleTest program: sources, libraries to link, registered as one test (or its shards).
function(add_gtest_program target)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE gtest_main gmock ${T_LIBS})
  add_wine_test(${target})
endfunction()
