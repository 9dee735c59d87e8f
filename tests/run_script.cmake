# Runs one scripted headless run of a game; tests/CMakeLists.txt makes a CTest case of every script in
# tests/scripts/:
#   cmake -DZURAVI=<zuravi> -DSCRIPT=<file.zrs> -DGAME=<game folder> -DWORK=<scratch folder> -P run_script.cmake
#
# One script is one run: `zuravi run GAME --script SCRIPT --save-dir WORK/save`, which must exit with 0.
#
# Several runs sharing one save folder (play, quit, start the game again): name the scripts NAME.1.zrs,
# NAME.2.zrs, ... in tests/scripts/. They form one case, script.NAME, and run in the order of their numbers
# with the same save folder; each must exit with 0. The save folder is emptied before the first run, so every
# case starts from a fresh install. (Give no NAME.zrs beside NAME.1.zrs: the two would make one case.)
#
# More arguments of `zuravi run` for one script (a start scene other than the game's, a language, a step):
# a comment line "# args: --scene Title --lang en" anywhere in the script; the command line run is printed.
foreach(var ZURAVI SCRIPT GAME WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_script.cmake: -D${var}=... is missing")
  endif()
endforeach()

get_filename_component(script_dir "${SCRIPT}" DIRECTORY)
get_filename_component(script_file "${SCRIPT}" NAME)
set(runs "${SCRIPT}")
if(script_file MATCHES "^([^.]+)\\.[0-9]+\\.zrs$")
  set(base "${CMAKE_MATCH_1}")
  file(GLOB candidates "${script_dir}/${base}.*.zrs")
  set(runs)
  foreach(candidate ${candidates})
    get_filename_component(name "${candidate}" NAME)
    if(name MATCHES "^${base}\\.[0-9]+\\.zrs$")
      list(APPEND runs "${candidate}")
    endif()
  endforeach()
  list(SORT runs COMPARE NATURAL)
endif()

set(save_dir "${WORK}/save")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

foreach(run ${runs})
  set(extra)
  file(STRINGS "${run}" arg_lines REGEX "^#[ \t]*args:")
  foreach(line ${arg_lines})
    string(REGEX REPLACE "^#[ \t]*args:" "" line "${line}")
    separate_arguments(words UNIX_COMMAND "${line}")
    list(APPEND extra ${words})
  endforeach()
  string(JOIN " " shown ${extra})
  message(STATUS "zuravi run ${GAME} --script ${run} --save-dir ${save_dir} ${shown}")
  execute_process(COMMAND "${ZURAVI}" run "${GAME}" --script "${run}" --save-dir "${save_dir}" ${extra}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}")
  if(err)
    message("${err}")
  endif()
  if(NOT code STREQUAL "0")
    message(FATAL_ERROR "${run}: zuravi run exited with ${code}")
  endif()
endforeach()
