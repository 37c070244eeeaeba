#pragma once
// Czech words for the system's error numbers, for messages the user reads. The C
// library's own texts are English and would break a Czech sentence in half.
#include <string>

namespace evidor::text {

// The reason an errno value stands for, in lower-case Czech ("přístup odepřen"); an
// error number without a Czech text is named by its number.
std::string SystemErrorText(int error);

}  // namespace evidor::text
