#pragma once
// Links: the text "verb;argument;…" that every anchor of a generated page carries, the
// results "OK" and "*" of a form submission, and the database link "name;condition".
// Fields are read with the standard delimiter set, so positions are fixed and every
// field is trimmed; verbs and other literals compare exactly.
#include <string>
#include <string_view>

namespace evidor {

// Results of a form submission.
inline constexpr const char* kLinkOK = "OK";
inline constexpr const char* kLinkCancelled = "*";

// Field k (from 1) of a link; empty when missing.
std::string LinkField(std::string_view link, int k);

// The whole-number test of "edit" and "foto": the field as an integer, 0 for any text
// that is not a whole number (or does not fit).
int LinkNumber(std::string_view field);

// The raw rest of a "foto" link: everything after its third ";" (commas kept),
// empty when the link has fewer.
std::string FotoRest(std::string_view link);

// The link a before-navigate address stands for: from the first ";" back to the
// nearest preceding "/" (the page file's directory ends there), with "\" made "/";
// without ";" the address's file-name part.
std::string LinkFromAddress(std::string_view address);

}  // namespace evidor
