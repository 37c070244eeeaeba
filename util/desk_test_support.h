#pragma once
// The scripted desk of the dialog tests. A test puts its checks into the script's
// steps; if a dialog closed early, the later steps (and their checks) would never run
// and the test would still pass. This desk fails the test when it goes away with steps
// left, so every test using it proves its script ran whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/desk/scripted_desk.h"

namespace evidor::testing {

class CheckedDesk : public desk::ScriptedDesk {
 public:
  CheckedDesk() = default;
  CheckedDesk(const CheckedDesk&) = delete;
  CheckedDesk& operator=(const CheckedDesk&) = delete;
  ~CheckedDesk() override {
    if (ScriptDone()) return;
    std::string steps;
    for (const std::string& s : PendingSteps()) steps += "\n  " + s;
    ADD_FAILURE() << "the desk script did not run whole; steps never played:" << steps;
  }
};

}  // namespace evidor::testing
