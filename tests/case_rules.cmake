# Applies the rules of tests/cases.cmake to a tree's cases: run by ctest as it
# loads the cases gtest lists (the tree's dawn_cases.cmake), and by
# CMakeLists.txt for those it adds itself. Both set dawn_tree (plain, asan or
# tsan), dawn_prefix, dawn_pulse_dir and the cases of each kind
# (dawn_unit_cases, dawn_e2e_cases, dawn_fuzz_cases).

cmake_policy(VERSION 3.22)
set(dawn_rules 0)
function(dawn_cases)
  cmake_parse_arguments(PARSE_ARGV 0 rule "" "KIND;SINK;CORES;TIMEOUT"
    "LABELS;FIXTURES;LOCKS;ENV;AFTER;NOT_IN")
  math(EXPR n "${dawn_rules} + 1")
  set(dawn_rules ${n} PARENT_SCOPE)
  set(match "${rule_UNPARSED_ARGUMENTS}")
  foreach(key KIND SINK CORES TIMEOUT LABELS FIXTURES LOCKS ENV AFTER NOT_IN)
    set(dawn_rule${n}_${key} "${rule_${key}}" PARENT_SCOPE)
  endforeach()
  set(dawn_rule${n}_MATCH "${match}" PARENT_SCOPE)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/cases.cmake)

# On a small machine the fuzzers, idle as they are, still ran the shows'
# streams dry at the sound server: there they finish before it starts.
execute_process(COMMAND nproc OUTPUT_VARIABLE dawn_cores OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
if(dawn_cores LESS 8)
  dawn_cases(KIND fuzz FIXTURES cpu_bound)
  # And the AddressSanitizer tree's shows start once the plain tree's have
  # ended: on 2 cores the two waves of shows starting at once held a picture
  # 113 ms late.
  # Two firefox-esr at once there, beside the other cases, both stalled until
  # they were killed; one at a time they play.
  dawn_cases("^WebPage/.*/firefox( |$)" LOCKS firefox)
  # Those shows end before the quiet cases start, as the cases that compute do.
  # A wave's two rounds of --loop play on beside the next, which starts once the
  # wave's other shows have ended: waiting for the plain tree's too, the
  # AddressSanitizer tree's shows started 65 s later, the 2 cores mostly idle.
  set(not_loop "^([^L]|L[^o]|Lo[^o]|Loo[^p]|Loop[^/])")
  if(dawn_tree STREQUAL "plain")
    dawn_cases("${not_loop}" KIND e2e FIXTURES plain_shows)
  elseif(dawn_tree STREQUAL "asan")
    dawn_cases(KIND e2e FIXTURES plain_shows_done)
    dawn_cases("${not_loop}" FIXTURES cpu_bound)
  endif()
endif()

foreach(kind unit e2e fuzz)
  foreach(test IN LISTS dawn_${kind}_cases)
    string(LENGTH "${dawn_prefix}" skip)
    string(SUBSTRING "${test}" ${skip} -1 name)
    foreach(key SINK CORES TIMEOUT LABELS FIXTURES LOCKS ENV AFTER)
      set(v_${key})
    endforeach()
    set(disabled OFF)
    foreach(i RANGE 1 ${dawn_rules})
      if(dawn_rule${i}_KIND AND NOT dawn_rule${i}_KIND STREQUAL kind)
        continue()
      endif()
      if(NOT "${dawn_rule${i}_MATCH}" STREQUAL "" AND NOT name MATCHES "${dawn_rule${i}_MATCH}")
        continue()
      endif()
      foreach(key SINK CORES TIMEOUT)
        if(NOT "${dawn_rule${i}_${key}}" STREQUAL "")
          set(v_${key} "${dawn_rule${i}_${key}}")
        endif()
      endforeach()
      foreach(key LABELS FIXTURES LOCKS ENV AFTER)
        list(APPEND v_${key} ${dawn_rule${i}_${key}})
      endforeach()
      if(dawn_tree IN_LIST dawn_rule${i}_NOT_IN)
        set(disabled ON)
      endif()
    endforeach()
    # A case that needs quiet cannot also be one the quiet cases wait for.
    if("pulse_daemon" IN_LIST v_FIXTURES OR "quiet" IN_LIST v_FIXTURES)
      list(REMOVE_ITEM v_FIXTURES cpu_bound plain_shows plain_shows_done)
    endif()
    # One that keeps a core computes, and is no show of a wave.
    if(v_CORES)
      list(REMOVE_ITEM v_FIXTURES plain_shows plain_shows_done)
    endif()
    # The daemon's socket and client settings, as scripts/pulse-daemon.sh
    # makes them under dawn_pulse_dir.
    if("pulse_daemon" IN_LIST v_FIXTURES)
      list(APPEND v_ENV "PULSE_SERVER=unix:${dawn_pulse_dir}/runtime/native"
        "PULSE_CLIENTCONFIG=${dawn_pulse_dir}/client.conf")
    endif()
    if(v_SINK)
      list(APPEND v_LOCKS ${v_SINK})
      list(APPEND v_ENV "DAWN_PULSE_SINK=${v_SINK}" "PULSE_SINK=${v_SINK}")
    endif()
    list(APPEND v_LABELS ${dawn_tree})
    set(properties DISABLED ${disabled})
    foreach(property LABELS:LABELS FIXTURES:FIXTURES_REQUIRED LOCKS:RESOURCE_LOCK
        ENV:ENVIRONMENT AFTER:DEPENDS TIMEOUT:TIMEOUT)
      string(REPLACE ":" ";" property ${property})
      list(GET property 0 key)
      list(GET property 1 property)
      if(NOT "${v_${key}}" STREQUAL "")
        # One argument for the whole list.
        string(REPLACE ";" "\\;" value "${v_${key}}")
        list(APPEND properties ${property} "${value}")
      endif()
    endforeach()
    if(v_CORES)
      list(APPEND properties RESOURCE_GROUPS "cores:${v_CORES}")
    endif()
    set_tests_properties("${test}" PROPERTIES ${properties})
  endforeach()
endforeach()
