#pragma once
// A page file names its images and links by plain file-system paths, as the module
// writes them. In a browser some characters of a path mean something else: "#" starts
// a fragment, "?" a query, and a path beginning with "//" names another host. The desk
// serves each page with those characters of its addresses escaped, so that every
// address still names the local file; the page file itself stays as written.
#include <string>

namespace evidor::desk::page {

// `html` with the values of src and background attributes escaped ("#" → %23,
// "?" → %3F, a leading "//" → "/%2F") and a leading "//" of href values escaped.
// Addresses with a scheme ("http:", "data:" …) and the text of script and style
// elements and comments are left alone.
std::string LocalAddresses(const std::string& html);

// The same for a page that arrives in pieces: appends the result for `html` to `out` and
// returns how many bytes of `html` it took. Unless `complete`, a tag, comment, script or
// style element that `html` ends inside of is left for the next call (with the rest of
// the page after it); the pieces' results joined are LocalAddresses of the whole.
std::size_t AppendLocalAddresses(const std::string& html, bool complete, std::string& out);

}  // namespace evidor::desk::page
