# A user's build of any standard type must not stop on a compiler warning (a new
# compiler's false positive would end it); warnings are errors only when EVIDOR_WERROR
# asks for it, as the test script and CI do. Configures the project twice in a scratch
# directory and reads the compile commands.
#   cmake -DSOURCE_DIR=<project> -DSCRATCH=<dir> -P warnings_option_check.cmake
foreach(werror OFF ON)
  set(dir "${SCRATCH}/werror-${werror}")
  file(REMOVE_RECURSE "${dir}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" -G Ninja
            -DCMAKE_BUILD_TYPE=Release -DEVIDOR_UNIT_ONLY=ON -DEVIDOR_WERROR=${werror}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "configure with EVIDOR_WERROR=${werror} failed:\n${out}")
  endif()
  file(READ "${dir}/compile_commands.json" commands)
  string(FIND "${commands}" "-Wall" has_wall)
  string(FIND "${commands}" "-Werror" has_werror)
  if(has_wall EQUAL -1)
    message(FATAL_ERROR "EVIDOR_WERROR=${werror}: warnings are not switched on")
  endif()
  if(werror AND has_werror EQUAL -1)
    message(FATAL_ERROR "EVIDOR_WERROR=ON: warnings are not errors")
  endif()
  if(NOT werror AND NOT has_werror EQUAL -1)
    message(FATAL_ERROR "a Release build without EVIDOR_WERROR treats warnings as errors")
  endif()
  file(REMOVE_RECURSE "${dir}")
endforeach()
