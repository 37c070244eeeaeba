# Build helpers shared by every folder.

# Warnings on our own code; errors only where asked for (the test script and CI), so
# that a user's build of any type is not stopped by a new compiler's false positive.
option(EVIDOR_WERROR "Treat compiler warnings as errors" OFF)

function(evidor_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(EVIDOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror -Wno-error=deprecated-declarations)
  endif()
endfunction()

# evidor_platform_sources(<list var>): keeps the files of the target system. A file
# named <name>_win.cpp (or <name>_win_test.cpp) is the Windows form of <name>.cpp
# (<name>_test.cpp): on Windows it replaces that file, elsewhere it is left out. A file
# named <name>_posix.cpp (<name>_posix_test.cpp) is built everywhere but on Windows.
# On Windows the files listed in EVIDOR_WINDOWS_LEFT_OUT (cmake/Windows.cmake) are left
# out too.
function(evidor_platform_sources var)
  set(kept)
  foreach(file IN LISTS ${var})
    if(file MATCHES "_win(_test)?\\.cpp$")
      if(WIN32)
        list(APPEND kept ${file})
      endif()
      continue()
    endif()
    if(file MATCHES "_posix(_test)?\\.cpp$")
      if(NOT WIN32)
        list(APPEND kept ${file})
      endif()
      continue()
    endif()
    if(WIN32)
      file(RELATIVE_PATH in_repo ${PROJECT_SOURCE_DIR} ${file})
      if(in_repo IN_LIST EVIDOR_WINDOWS_LEFT_OUT)
        continue()
      endif()
    endif()
    if(file MATCHES "_test\\.cpp$")
      string(REGEX REPLACE "_test\\.cpp$" "_win_test.cpp" windows_form ${file})
    else()
      string(REGEX REPLACE "\\.cpp$" "_win.cpp" windows_form ${file})
    endif()
    if(WIN32 AND EXISTS ${windows_form})
      continue()
    endif()
    list(APPEND kept ${file})
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# evidor_folder_library(NAME <target> [SHARED] [DEPENDS <libs>...])
# Builds every *.cpp of the calling folder (tests excluded) into a library and every
# *_test.cpp into one GoogleTest program <target>_tests registered with CTest.
function(evidor_folder_library)
  cmake_parse_arguments(ARG "SHARED" "NAME" "DEPENDS;TEST_DEPENDS;GLOB" ${ARGN})
  set(patterns "*.cpp")
  if(ARG_GLOB)
    set(patterns ${ARG_GLOB})
  endif()
  set(all)
  foreach(p IN LISTS patterns)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${p})
    list(APPEND all ${found})
  endforeach()
  evidor_platform_sources(all)
  set(sources ${all})
  set(tests ${all})
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  if(sources)
    if(ARG_SHARED)
      add_library(${ARG_NAME} SHARED ${sources})
    else()
      add_library(${ARG_NAME} STATIC ${sources})
    endif()
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPENDS})
    evidor_warnings(${ARG_NAME})
  else()
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPENDS})
  endif()
  if(tests)
    evidor_add_tests(${ARG_NAME}_tests ${tests} LIBS ${ARG_NAME} ${ARG_TEST_DEPENDS})
  endif()
endfunction()

# evidor_add_tests(<exe> sources... LIBS libs...)
function(evidor_add_tests exe)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${exe} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${exe} PRIVATE
    EVIDOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" EVIDOR_BUILD_DIR="${CMAKE_BINARY_DIR}")
  evidor_warnings(${exe})
  if(CMAKE_CROSSCOMPILING)
    # The Windows build makes the test programs whose sources are ported (listed in
    # cmake/Windows.cmake); scripts/test-windows runs them under wine, each once, and
    # adds up GoogleTest's own counts. The others stay buildable by name.
    if(exe IN_LIST EVIDOR_WINDOWS_TEST_PROGRAMS)
      set_property(GLOBAL APPEND PROPERTY EVIDOR_WINDOWS_TESTS "$<TARGET_FILE:${exe}>")
    else()
      set_target_properties(${exe} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
    return()
  endif()
  include(GoogleTest)
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "EVIDOR_SOURCE_DIR=${PROJECT_SOURCE_DIR};EVIDOR_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# evidor_embed_files(<out var> NAMESPACE <ns> DIR <folder> FILES <file:symbol>...)
# Turns each file of <folder> into a generated source defining `const char <symbol>[]`
# in namespace <ns>; the generated sources are appended to <out var>.
function(evidor_embed_files out_var)
  cmake_parse_arguments(ARG "" "NAMESPACE;DIR" "FILES" ${ARGN})
  set(generated ${${out_var}})
  file(RELATIVE_PATH shown_dir ${PROJECT_SOURCE_DIR} ${ARG_DIR})
  foreach(entry IN LISTS ARG_FILES)
    string(REPLACE ":" ";" pair ${entry})
    list(GET pair 0 file)
    list(GET pair 1 symbol)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${file}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${ARG_DIR}/${file} -DOUTPUT=${out}
        -DSYMBOL=${symbol} -DNAMESPACE=${ARG_NAMESPACE} -DSOURCE_NAME=${shown_dir}/${file}
        -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
      DEPENDS ${ARG_DIR}/${file} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
      COMMENT "Embedding ${shown_dir}/${file}")
    list(APPEND generated ${out})
  endforeach()
  set(${out_var} ${generated} PARENT_SCOPE)
endfunction()
