#pragma once
// The Escape key as a long operation of the program sees it (Desk::IsKeyDown). Esc
// that a window consumes is no interruption: a press counts for the operation only
// when it came while the program was busy (not waiting for the user's next action),
// and a press counts once even when it was released before the operation looked.
// Not synchronised: the browser desk keeps it under its lock.
namespace evidor::desk {

class EscapeKey {
 public:
  // The key went down; `program_waiting` when the program was waiting for events.
  void Press(bool program_waiting);
  void Release();
  // What the long operation reads: true while a press made during the operation is
  // held, and once for a press already released. Reading it marks the press seen.
  bool Poll();
  // The key's physical state.
  bool Held() const { return held_; }
  // A window consumed the press, or the pending keys were discarded: it counts no more.
  void Consume();

 private:
  bool held_ = false;
  bool counts_ = false;  // the press being held came while the program was busy
  bool unseen_ = false;  // a press during the operation not read yet
};

}  // namespace evidor::desk
