# What the Windows build takes instead of the build machine's packages: GoogleTest and
# SQLite compiled from their Debian sources, Boost's header-only networking from the
# build machine's headers, the rest from the Windows API. Included by the top-level
# CMakeLists.txt when the target system is Windows (toolchain-i686-w64-mingw32.cmake).

enable_language(RC)

# The Windows API of Windows 7 and later; no min/max macros; Unicode entry points.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 NOMINMAX WIN32_LEAN_AND_MEAN
  UNICODE _UNICODE)
# Self-contained binaries: the compiler's runtime (libgcc, libstdc++, winpthreads) is
# linked in, so only system DLLs are needed beside them.
add_link_options(-static -static-libgcc -static-libstdc++)

# GoogleTest from Debian's source package (googletest, installed with libgtest-dev).
set(EVIDOR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# It defines the targets GTest::gtest, GTest::gtest_main, GTest::gmock as the package does.
add_subdirectory(${EVIDOR_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# SQLite: the amalgamation made from Debian's source package by scripts/build-windows.
set(EVIDOR_SQLITE_SOURCE_DIR "" CACHE PATH "Folder holding sqlite3.c and sqlite3.h")
if(NOT EXISTS ${EVIDOR_SQLITE_SOURCE_DIR}/sqlite3.c)
  message(FATAL_ERROR "EVIDOR_SQLITE_SOURCE_DIR must hold sqlite3.c (scripts/build-windows makes it)")
endif()
add_library(evidor_sqlite3 STATIC ${EVIDOR_SQLITE_SOURCE_DIR}/sqlite3.c)
target_include_directories(evidor_sqlite3 SYSTEM PUBLIC ${EVIDOR_SQLITE_SOURCE_DIR})
# The options of Debian's own build that the platform relies on.
target_compile_definitions(evidor_sqlite3 PUBLIC SQLITE_THREADSAFE=1
  PRIVATE SQLITE_ENABLE_COLUMN_METADATA SQLITE_ENABLE_FTS5 SQLITE_ENABLE_RTREE
  SQLITE_ENABLE_MATH_FUNCTIONS SQLITE_DEFAULT_FOREIGN_KEYS=0 SQLITE_WIN32_NO_ANSI)
add_library(PkgConfig::SQLITE3 ALIAS evidor_sqlite3)

# Boost's networking (Asio, Beast) is header-only and portable: the build machine's
# headers serve, from a folder of their own so that no other host header is seen.
find_path(EVIDOR_BOOST_HEADERS boost/asio.hpp NO_CMAKE_FIND_ROOT_PATH)
if(NOT EVIDOR_BOOST_HEADERS)
  message(FATAL_ERROR "Boost headers not found (Debian package libboost-dev)")
endif()
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/boost-headers)
file(CREATE_LINK ${EVIDOR_BOOST_HEADERS}/boost ${CMAKE_BINARY_DIR}/boost-headers/boost SYMBOLIC)
add_library(evidor_boost_headers INTERFACE)
target_include_directories(evidor_boost_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/boost-headers)
target_compile_definitions(evidor_boost_headers INTERFACE BOOST_ALL_NO_LIB)
target_link_libraries(evidor_boost_headers INTERFACE ws2_32 mswsock)

# The test programs built for Windows; scripts/test-windows runs them under wine.
set(EVIDOR_WINDOWS_TEST_PROGRAMS text_tests registry_tests shell_tests data_tests desk_tests
  plugin_tests plugin_loader_tests evidor_util_tests evidor_db_tests evidor_pages_tests
  evidor_viewer_tests evidor_settings_tests)

# Test files that the Windows build leaves out, with the reason scripts/test-windows
# prints for them (windows-left-out.txt): what they test does not exist there.
set(evidor_left_out_reasons
  "platform/data/pg_users_test.cpp|the PostgreSQL server engine is not in the Windows build"
  "platform/data/pg_test_server_test.cpp|the PostgreSQL server engine is not in the Windows build"
  "platform/data/pg_sql_test.cpp|the PostgreSQL server engine is not in the Windows build"
  "platform/data/link_remote_test.cpp|links to PostgreSQL and ODBC tables are not in the Windows build"
  "viewer/server_inventory_test.cpp|the PostgreSQL server engine is not in the Windows build"
  "settings/link_settings_test.cpp|linked dBase and Excel tables are not in the Windows build"
  "viewer/attachments_test.cpp|planted symbolic links and copies left by killed processes are POSIX cases")
set(EVIDOR_WINDOWS_LEFT_OUT)
set(left_out_lines)
foreach(entry IN LISTS evidor_left_out_reasons)
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 file)
  list(GET pair 1 reason)
  list(APPEND EVIDOR_WINDOWS_LEFT_OUT ${file})
  list(APPEND left_out_lines "${file}: ${reason}")
endforeach()
list(JOIN left_out_lines "\n" left_out_text)
file(WRITE ${CMAKE_BINARY_DIR}/windows-left-out.txt "${left_out_text}\n")

# Test helpers whose Windows form is a header of the same path under
# platform/win32/test_headers; found first for quoted includes.
add_compile_options("SHELL:-iquote ${CMAKE_SOURCE_DIR}/platform/win32/test_headers")

# Their list, for scripts/test-windows (written once every test program is known).
function(evidor_write_windows_test_list)
  get_property(programs GLOBAL PROPERTY EVIDOR_WINDOWS_TESTS)
  list(JOIN programs "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows-tests.txt CONTENT "${lines}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL evidor_write_windows_test_list)
