#pragma once
// The few POSIX functions the platform layer uses that the Windows C runtime lacks,
// built on the Windows API (posix_compat.cpp). The Windows build includes this header
// in every file of the platform layer (see platform/CMakeLists.txt), so that the shared
// sources need no Windows branches of their own.
#include <sys/types.h>

#include <climits>
#include <cstddef>

#ifndef PATH_MAX
#define PATH_MAX 4096
#endif

// Fills the buffer with random bytes from the system's cryptographic generator; the
// flags are ignored. Returns the count, or -1.
ssize_t getrandom(void* buffer, std::size_t length, unsigned int flags);

// The absolute path of an existing file or folder with every link resolved, as UTF-8
// with "\" separators, into `resolved` (PATH_MAX bytes); nullptr when the path does not
// exist or is too long.
char* realpath(const char* path, char* resolved);

// A new folder; a mode without group and other bits makes it private to the user (an
// access list for its owner alone). 0 or -1 with errno, as POSIX mkdir.
int mkdir(const char* path, int mode);

// Replaces the trailing "XXXXXX" of `pattern` and creates that folder, private to the
// user; `pattern`, or nullptr.
char* mkdtemp(char* pattern);

// Environment variables as POSIX sets them (the runtime's _putenv_s underneath).
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
