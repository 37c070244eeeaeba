/*
 * Splits the dialog's filter text into (description, patterns) pairs; on this desk, executing the
 * dialog itself only throws.
 */
#include "platform/desk/open_dialog.h"

#include "platform/desk/desk.h"
#include "platform/error.h"

namespace evidor::desk {

std::vector<std::pair<std::string, std::vector<std::string>>> OpenDialog::Filters() const {
  std::vector<std::string> parts;
  std::string current;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // A trailing "|" adds no empty part.
  if (!current.empty()) parts.push_back(current);
  std::vector<std::pair<std::string, std::vector<std::string>>> result;
  // Parts are taken two at a time, so an odd last part is dropped: "A|*.a;*.b|B" gives only ("A",
  // {"*.a", "*.b"}).
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::vector<std::string> patterns;
    std::string p;
    // The appended ";" flushes the last pattern, and empty patterns from ";;" are skipped.
    for (char c : parts[i + 1] + ";") {
      if (c == ';') {
        if (!p.empty()) patterns.push_back(p);
        p.clear();
      } else {
        p += c;
      }
    }
    result.emplace_back(parts[i], std::move(patterns));
  }
  return result;
}

bool Desk::ExecuteOpenDialog(OpenDialog&) {
  throw Error("Dialog pro výběr souboru není na této pracovní ploše k dispozici");
}

}  // namespace evidor::desk
