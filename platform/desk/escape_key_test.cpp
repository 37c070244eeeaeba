// The Escape key as a long operation reads it: only a press made while the program was
// busy counts, once at least, and never one that a window consumed.
#include "platform/desk/escape_key.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace evidor::desk {
namespace {

TEST(EscapeKey, WhatALongOperationReads) {
  struct Case {
    const char* name;
    std::function<void(EscapeKey&)> steps;
    std::vector<bool> polls;  // what successive reads give
  };
  for (const Case& c : std::vector<Case>{
           {"nothing pressed", [](EscapeKey&) {}, {false}},
           {"held while busy", [](EscapeKey& k) { k.Press(false); }, {true, true, true}},
           {"tapped while busy: counts once",
            [](EscapeKey& k) {
              k.Press(false);
              k.Release();
            },
            {true, false}},
           // The field dialog's Esc: pressed while the program waited for the dialog's
           // events, still held when the list is written.
           {"pressed for a window", [](EscapeKey& k) { k.Press(true); }, {false, false}},
           {"pressed while busy, then a window used it",
            [](EscapeKey& k) {
              k.Press(false);
              k.Consume();
            },
            {false}},
           {"tapped while busy, keys discarded",
            [](EscapeKey& k) {
              k.Press(false);
              k.Release();
              k.Consume();
            },
            {false}},
           {"a window's press released, then a new one while busy",
            [](EscapeKey& k) {
              k.Press(true);
              k.Release();
              k.Press(false);
            },
            {true, true}},
       }) {
    EscapeKey key;
    c.steps(key);
    for (std::size_t i = 0; i < c.polls.size(); ++i) {
      EXPECT_EQ(key.Poll(), c.polls[i]) << c.name << ", read " << i;
    }
  }
}

TEST(EscapeKey, HeldIsThePhysicalStateWhoeverThePressWasFor) {
  EscapeKey key;
  key.Press(true);
  EXPECT_TRUE(key.Held());
  EXPECT_FALSE(key.Poll());
  key.Release();
  EXPECT_FALSE(key.Held());
}

}  // namespace
}  // namespace evidor::desk
