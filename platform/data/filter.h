#pragma once
// Filter expressions of datasets ("Table='Objekty'", "Title<>''", "ID=12") compiled
// into a condition the engine evaluates over the dataset's statement, so that a lookup
// by key reaches the key's index instead of reading the whole list. Internal.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/field_type.h"

namespace evidor::data {

// A value as the engine stores it.
struct Value {
  enum Kind : int { Null = 5, Integer = 1, Real = 2, Text = 3, Blob = 4 };
  Kind kind = Null;
  std::int64_t i = 0;
  double d = 0;
  std::string s;  // Text and Blob

  static Value MakeInteger(std::int64_t v) {
    Value x;
    x.kind = Integer;
    x.i = v;
    return x;
  }
  static Value MakeReal(double v) {
    Value x;
    x.kind = Real;
    x.d = v;
    return x;
  }
  static Value MakeText(std::string v) {
    Value x;
    x.kind = Text;
    x.s = std::move(v);
    return x;
  }
};

struct FilterField {
  int index = -1;
  FieldType type = ftUnknown;
  std::string column;  // the name under which the wrapped statement shows the field
};

struct CompiledFilter {
  std::string condition;  // with ?1, ?2, … for the values
  std::vector<Value> values;
};

// The engine the condition is for: the file engine (?n parameters, a collation that
// ignores letter case, yes/no as 0 and 1) or the server (\$n parameters, text compared
// lower-cased in the collation given, yes/no as true and false).
enum class FilterDialect { File, Server };

// `lookup` finds a field by the name written in the filter (ignoring case); nothing
// when there is none. Raises DataError (Czech) for a filter it cannot read or a field
// that does not exist. `text_collation` names the collation that compares text as Jet
// does (ignoring letter case); on the server, the collation whose lower case is used.
CompiledFilter CompileFilter(
    std::string_view filter,
    const std::function<std::optional<FilterField>(std::string_view)>& lookup,
    std::string_view text_collation, FilterDialect dialect = FilterDialect::File);

}  // namespace evidor::data
