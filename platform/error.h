#pragma once
// The one error type of the system: an exception carrying a Czech message that the
// user reads. Every layer raises it (or a type derived from it); the plug-in boundary
// and the browser window's events catch it and show the message.
#include <stdexcept>
#include <string>

namespace evidor {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace evidor
