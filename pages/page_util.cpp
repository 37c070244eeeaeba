/*
 * Helpers the page writers share: a file check that ignores directories, a busy-cursor guard,
 * whole-number parsing in a lenient and a strict form, and the cell that links to another
 * inventory. WriteLinkCell builds its condition through FieldLookup, so it reads whatever record
 * the dataset stands on at the moment of the call.
 */
#include "pages/page_util.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include "pages/page_frame.h"
#include "platform/data/data.h"
#include "platform/error.h"
#include "platform/text/regional.h"
#include "util/string_helpers.h"

namespace evidor {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

BusyCursor::BusyCursor() { SetBusyCursor(true); }

BusyCursor::~BusyCursor() {
  try {
    SetBusyCursor(false);
  } catch (...) {
    // The cursor is cosmetic; a failure here must not hide the page's own error.
  }
}

namespace {
// Rejects text that is not a number and numbers outside the range of int, so a large catalogue
// value is refused instead of wrapping when narrowed.
bool ReadInt(std::string_view text, int& value) {
  auto parsed = text::ParseInteger(text);
  if (!parsed || *parsed < INT_MIN || *parsed > INT_MAX) return false;
  value = static_cast<int>(*parsed);
  return true;
}
}  // namespace

int IntOrZero(std::string_view text) {
  int value = 0;
  return ReadInt(text, value) ? value : 0;
}

int RequireInt(std::string_view text) {
  int value = 0;
  if (!ReadInt(text, value)) throw Error("'" + std::string(text) + "' není platné celé číslo");
  return value;
}

TFieldLookup FieldLookup(data::Dataset& dataset) {
  // The lambda holds the dataset by reference and must not outlive it; each call reads the named
  // field of the record current at that moment, and an unknown name gives nullopt.
  return [&dataset](const std::string& name) -> std::optional<TFieldValue> {
    data::Field* field = dataset.FindField(name);
    if (field == nullptr) return std::nullopt;
    return FieldValueOf(*field);
  };
}

const std::string& Item(const TLinkDefinition& definition, std::size_t index) {
  static const std::string empty;
  return index < definition.size() ? definition[index] : empty;
}

void WriteLinkCell(PageWriter& out, const TLinkDefinition& definition,
                   data::Dataset& dataset, std::string_view value) {
  out << "<td><a href=\"evd;";
  out.Text(Item(definition, 0));
  out << ";";
  out.Text(ValueCondition(FieldLookup(dataset), definition));
  out << "\" title=\"";
  out.Text(Item(definition, 1));
  out << "\"><b>";
  out.Text(value);
  out << "</b>&nbsp;</a></td>";
}

}  // namespace evidor
