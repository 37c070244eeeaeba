/*
 * Keeps the process-wide current desk in an atomic pointer that SetCurrent, ScopedDesk and desk
 * destruction update. Each desk also takes a serial from a process-wide counter that starts at 1.
 */
#include "platform/desk/desk.h"

#include <atomic>

#include "platform/error.h"

namespace evidor::desk {

namespace {
std::atomic<Desk*> current_desk{nullptr};
}  // namespace

void Application::HandleException(const std::exception& error) const {
  if (on_exception) on_exception(error);
}

Desk::Desk() {
  static std::atomic<std::uint64_t> next{1};
  serial_ = next++;
}

Desk::~Desk() {
  // A desk that goes away must not stay current.
  Desk* self = this;
  // Clears the pointer only if it still points to this desk, so destroying some other desk leaves
  // the current one in place.
  current_desk.compare_exchange_strong(self, nullptr);
}

std::vector<WindowInfo> Desk::EnumerateWindows() const {
  std::vector<WindowInfo> result;
  for (WindowHandle h : TopLevelWindows()) {
    result.push_back(WindowInfo{h, WindowClassName(h), WindowTitle(h), WindowOwner(h)});
  }
  return result;
}

void SetCurrent(Desk* desk) { current_desk = desk; }

Desk& Current() {
  Desk* desk = current_desk;
  if (desk == nullptr) throw Error("Pracovní plocha není k dispozici");
  return *desk;
}

bool HasCurrent() { return current_desk != nullptr; }

ScopedDesk::ScopedDesk(Desk& desk) : previous_(current_desk) { current_desk = &desk; }

// Restores whatever was current when this scope began, so nested scopes must end in reverse order
// of creation.
ScopedDesk::~ScopedDesk() { current_desk = previous_; }

}  // namespace evidor::desk
