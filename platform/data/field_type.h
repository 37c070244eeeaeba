#pragma once
// Data types of dataset fields, with the groups the module decides by: which values are
// quoted in statements, shown in text areas, summed, or searched by calendar day.
#include <string_view>

namespace evidor::data {

// Kept as a plain enumeration so that code reads `data::ftString` as it is written in
// the module's algorithms. The order is fixed; new kinds go at the end.
enum FieldType : int {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftGuid,
};

// Text kinds: quoted in statements, compared with LIKE in searches.
constexpr bool IsTextKind(FieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftMemo ||
         t == ftGraphic || t == ftFmtMemo;
}
// Memo kinds: edited in text areas.
constexpr bool IsMemoKind(FieldType t) {
  return t == ftMemo || t == ftGraphic || t == ftFmtMemo;
}
// Integer kinds (ftAutoInc and ftLargeint are not among them: the module treats them
// separately or like any other type).
constexpr bool IsIntegerKind(FieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord;
}
// Integer kinds and ftFloat: offered for sums, with a comparison choice in searches.
constexpr bool IsSummableKind(FieldType t) { return IsIntegerKind(t) || t == ftFloat; }
constexpr bool IsDateKind(FieldType t) {
  return t == ftDate || t == ftTime || t == ftDateTime;
}
// Every kind whose stored value is a whole number.
constexpr bool IsWholeNumberKind(FieldType t) {
  return IsIntegerKind(t) || t == ftAutoInc || t == ftLargeint;
}
// Kinds that hold binary data rather than text.
constexpr bool IsBinaryKind(FieldType t) {
  return t == ftBlob || t == ftBytes || t == ftVarBytes || t == ftTypedBinary ||
         t == ftParadoxOle || t == ftDBaseOle;
}

// "ftString", "ftAutoInc", …; "ftUnknown" for a value outside the enumeration.
std::string_view FieldTypeName(FieldType t);

}  // namespace evidor::data
