/*
 * Implements the token, name=value, path and small numeric helpers as pure functions, and the busy
 * cursor and Escape check through desk::Current(). ExtractToken does the token work; NextToken and
 * GetToken build on it, with positions counting from 1 and each token trimmed by the local Trim.
 */
#include "util/string_helpers.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/desk/desk.h"
#include "util/message_dialog.h"
#include "util/resource_texts.h"

namespace evidor {

namespace {

// Blanks and control characters (everything up to the space).
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Comparing as unsigned char keeps UTF-8 bytes (0x80 and up) as text, so " Žlutý kůň " loses only
// its outer blanks.
std::string Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsTrimmed(s[b])) ++b;
  while (e > b && IsTrimmed(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

// Example with the standard set on "a, b ;c" from position 3: " ", "b" and " " are scanned, ";" at
// 6 stops the scan, " b " is trimmed to "b" and the position becomes 7.
std::string ExtractToken(std::string_view text, int& position, const CharSet& delimiters) {
  if (position < 1) position = 1;
  // Counting in long long keeps i + 1 from overflowing when the position is near the int maximum.
  const auto length = static_cast<long long>(text.size());
  long long start = position;
  long long i = start;
  while (i <= length && !delimiters.Contains(text[static_cast<std::size_t>(i - 1)])) ++i;
  std::string token;
  // A start past the end leaves the token empty, but the position still moves to i + 1; on "" the
  // positions go 1, 2, 3.
  if (start <= length) {
    token = Trim(text.substr(static_cast<std::size_t>(start - 1),
                             static_cast<std::size_t>(i - start)));
  }
  // One past the stopping character; the end of the text stops like a delimiter.
  position = static_cast<int>(std::min<long long>(i + 1, std::numeric_limits<int>::max()));
  return token;
}

std::string NextToken(std::string_view text, int& position) {
  return ExtractToken(text, position, kStandardDelimiters);
}

std::string GetToken(std::string_view text, int n) {
  std::string token;
  int position = 1;
  const auto past_end = static_cast<long long>(text.size()) + 1;
  // With n below 1 the loop never runs and the empty token is returned.
  for (int k = 0; k < n; ++k) {
    // Beyond the end every further token is empty.
    if (position > past_end) return std::string();
    token = NextToken(text, position);
  }
  return token;
}

std::string NamePart(std::string_view text) {
  auto eq = text.find('=');
  return eq == std::string_view::npos ? std::string() : std::string(text.substr(0, eq));
}

std::string ValuePart(std::string_view text) {
  auto eq = text.find('=');
  return eq == std::string_view::npos ? std::string(text) : std::string(text.substr(eq + 1));
}

std::string AddBackslash(std::string_view path) {
  std::string result(path);
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

std::string RemoveBackslash(std::string_view path) {
  std::string result(path);
  // "/" alone is the root; without it the path would mean the current directory.
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

std::string BaseName(std::string_view path) {
  auto cut = path.find_last_of("/\\:");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // Example: "C:\Data\Obec.2019.mdb" is cut after the last "\" to "Obec.2019.mdb", then before its
  // first "." to "Obec".
  return std::string(name.substr(0, name.find('.')));
}

std::string ReplaceChar(std::string_view text, char from, char to) {
  std::string result(text);
  for (char& c : result) {
    if (c == from) c = to;
  }
  return result;
}

void SetBusyCursor(bool on) {
  desk::Desk& d = desk::Current();
  if (on) {
    d.SetCursor(desk::Cursor::HourGlass);
  } else {
    d.SetCursor(desk::Cursor::Default);
    // Without this the hourglass stays until the mouse moves.
    d.RefreshCursorUnderPointer();
  }
}

bool EscapePressed(bool ask) {
  desk::Desk& d = desk::Current();
  // Without `ask` the key is only sampled: nothing waits and pending presses stay queued.
  if (!d.IsKeyDown(desk::Key::Escape)) return false;
  if (!ask) return true;
  d.WaitKeyReleased(desk::Key::Escape);
  // The key presses of the interruption must not reach the question or the list.
  d.DiscardPendingKeys();
  return MessageDialog(std::string(res::kAskAbortOperation), mtConfirmation, kButtonsYesNo,
                       0) == mrYes;
}

int MaxOf(int a, int b) { return a > b ? a : b; }

int MinOf(int a, int b) { return a < b ? a : b; }

TDPoint MakePoint(double x, double y) { return TDPoint{x, y}; }

void InflateBounds(TDBounds& bounds, TDPoint orientation, double dx, double dy) {
  // Example: bounds 0,10,10,20 with dx 2 and an orientation x of -1 become x1 2 and x2 8, so a
  // negative orientation shrinks that axis; 0 is not negative.
  if (orientation.x < 0) dx = -dx;
  if (orientation.y < 0) dy = -dy;
  bounds.x1 -= dx;
  bounds.x2 += dx;
  bounds.y1 -= dy;
  bounds.y2 += dy;
}

}  // namespace evidor
