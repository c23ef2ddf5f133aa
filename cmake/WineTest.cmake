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
# guest, which emulates the CPU. A quiet run takes at most a third of each, so a machine whose
# cores are all busy with other work still passes. A program that would take most of a
# minute is split into GoogleTest shards, each its own CTest test with its own time-out; its
# shards take turns (they use the same device names, registry keys and files).
set(WINE_TEST_TIMEOUT 90)
#   program                      time-out  shards
set(WINE_TEST_PLAN
    "vasselin_output_test        150       3"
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
