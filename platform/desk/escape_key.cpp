/*
 * Tracks an Escape press in three flags that Press, Release, Poll and Consume update, so that a
 * press made while busy is reported at least once.
 */
#include "platform/desk/escape_key.h"

namespace evidor::desk {

void EscapeKey::Press(bool program_waiting) {
  held_ = true;
  counts_ = !program_waiting;
  unseen_ = counts_;
}

void EscapeKey::Release() {
  held_ = false;
  counts_ = false;
}

bool EscapeKey::Poll() {
  bool down = (held_ && counts_) || unseen_;
  unseen_ = false;
  return down;
}

void EscapeKey::Consume() {
  counts_ = false;
  unseen_ = false;
}

}  // namespace evidor::desk
