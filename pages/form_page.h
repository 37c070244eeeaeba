#pragma once
// The edit form and the search form of a table: one row per column with a text box, a
// text area or a code-list selection (with a sign preview for sign code lists), links
// to edit or add codes, attachment buttons, and in search mode a comparison per
// numeric column and the all/any choice. Element names: "id" + N for the value of
// column N, "ir" + N for its comparison, "rb" (ids "rb1", "rb2") and "OK".
#include <string>
#include <string_view>

#include "pages/page_frame.h"
#include "platform/data/field_type.h"

namespace evidor {

namespace data {
class Dataset;
class Field;
}

// What a form writes besides the record: the table's catalogue texts and the modes.
struct FormPageOptions {
  std::string headingWord;  // "Editace", "Vložení" or "Vyhledání"
  std::string name;         // the table's display name
  std::string ciselniky;    // its code-list bindings
  std::string fileItems;    // its attachment columns (field-index set)
  bool editMode = true;     // the edit form; off for the search form
  bool signSort = false;    // the setting "Evd.ZnackySort"
  bool searchMode = false;  // the search form (always the opposite of editMode)
};

// Writes the form of `record`'s current record. `codeList` is a closed dataset on the
// same connection, reused for every code-list selection and left open on the last.
void WriteFormPage(data::Dataset& record, data::Dataset& codeList,
                   const std::string& pageFile, const FormPageOptions& options,
                   const PageEnv& env);
// The same with the inputs listed one by one.
void WriteFormPage(data::Dataset& record, data::Dataset& codeList,
                   const std::string& pageFile, const std::string& headingWord,
                   const std::string& name, const std::string& ciselniky,
                   const std::string& fileItems, bool editMode, bool signSort,
                   bool searchMode, const PageEnv& env);

// The selection box of a column bound to a code list.
struct CodeListSelection {
  bool found = false;
  std::string keyColumn;
  std::string displayColumn;
  std::string signWord;  // "Značka" for a sign binding, else empty
  data::FieldType keyType = data::ftUnknown;
  std::string box;  // the <SELECT> markup
};

// Finds the binding of `column` in options.ciselniky and fills the box named "id" + n
// from the code list, the option whose key equals `value` selected in edit mode.
// Not found: the column gets an ordinary input.
CodeListSelection WriteCodeListSelect(data::Dataset& codeList, const FormPageOptions& options,
                                      int n, const std::string& column,
                                      const std::string& value);

// The comparison choice "ir" + n of the search form; empty in edit mode.
std::string OperatorSelect(int n, bool searchMode);

// A text as it goes between double quotes of a script on a page. Character references
// are not decoded inside a script, so a character the page's code page lacks (and a
// quote, a backslash, a control character, "<" or ">") is written as a JavaScript
// escape ("\u0161"); letters the code page holds stay as they are.
std::string JsStringText(std::string_view value);

// "READONLY DISABLED" for a system column, else empty.
std::string ReadOnlyAttr(const std::string& column);
// The same for a column of the form's record; in a new row a system column that is
// neither numbered by the database nor filled in by the flow stays typeable.
std::string ReadOnlyAttr(data::Field& field);

}  // namespace evidor
