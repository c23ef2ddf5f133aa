# CTest tests of the test programs, run under Wine in the build's private prefix.
# scripts/test.sh starts the persistent wineserver and Xvfb that these runs share.
# scripts/run_wine_test.sh runs each program: a program that has written no line for its
# silence limit (KVR_TEST_SILENCE, 600 s: GoogleTest writes a line as each test starts and
# ends, and the longest single test took about 250 s on a machine four times slower than a
# quiet one), or has printed its GoogleTest summary and does not end, is named with its
# threads' stacks and ended, instead of timing out silently.
set(WINE_TEST_ENV
    "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix"
    "WINEARCH=win32"
    "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe="
    "LANG=en_US.UTF-8"
    "LC_ALL=en_US.UTF-8")

# A hang is told by silence, so CTest's time-out is only the outer guard, for a program that
# writes lines for ever: far above any run of a working program, the slowest being under Wine
# in the qemu guest, which emulates the CPU, on a machine whose cores are busy with other work
# several times over. The longest whole shard (many tests) took about 40 s there on a quiet
# machine and 450 s on one four times slower (8 guest CPUs on half a core). The runner learns
# it as KVR_CTEST_TIMEOUT, so that a user's KVR_TEST_TIMEOUT is not overridden.
set(WINE_TEST_TIMEOUT 1500)
# A program that took most of a minute in the guest beside a busy loop on each core is split
# into GoogleTest shards, each its own CTest test, so CTest's parallel jobs share it out; its
# shards take turns (they use the same device names, registry keys and files). The figures in
# comments are the whole program's longest times there in seconds, before it was split.
#   program                            shards
set(WINE_TEST_PLAN
    "log_file_test                     2"  # 67, one test 19
    "vasselin_lifecycle_test           2"  # 101
    "vasselin_check_health_dialog_test 2"  # 68
    "vasselin_output_soak_test         3"  # 77, one test 43
    "prennik_misc_test                 2"  # 91
    "BitmapMethodTest                  2"  # 92, one test 20
    "log_process_test                  1"  # 98, one test 70
    "vasselin_buffered_test            2"  # 101
    "prennik_cycle_test                2"  # 105
    "prennik_modes_test                3"  # 131
    "quorret_model_test                3"  # 143
    "quorret_gui_test                  3"  # over 120, one test 26
    "quorret_wizard_views_test         4"  # 253
    "vasselin_printing_test            4"  # 207
    "vasselin_callback_test            6"  # 213
    "vasselin_output_test              6"  # over 300, one test 47
    )

# The shard count of a program, from WINE_TEST_PLAN, or 1.
function(wine_test_shards target shards_var)
  set(shards 1)
  foreach(row IN LISTS WINE_TEST_PLAN)
    string(REGEX MATCHALL "[^ ]+" fields "${row}")
    list(GET fields 0 name)
    if(name STREQUAL target)
      list(GET fields 1 shards)
    endif()
  endforeach()
  set(${shards_var} ${shards} PARENT_SCOPE)
endfunction()

function(add_wine_test target)
  wine_test_shards(${target} shards)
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
    set(env ${WINE_TEST_ENV} "KVR_CTEST_TIMEOUT=${WINE_TEST_TIMEOUT}")
    if(shards GREATER 1)
      list(APPEND env "GTEST_TOTAL_SHARDS=${shards}" "GTEST_SHARD_INDEX=${index}")
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${target})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${WINE_TEST_TIMEOUT})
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
