#pragma once
// getrandom() on Windows: see platform/win32/posix_compat.h.
#include "platform/win32/posix_compat.h"
