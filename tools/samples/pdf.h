#pragma once
// A one-page PDF document written by hand: the sample inventories attach it as a
// document.
#include <string>
#include <vector>

namespace evidor::samples {

// A valid PDF 1.4 file: one A4 page with a title and lines of text in Helvetica.
// The standard fonts have no Czech letters, so characters outside printable ASCII are
// written as "?".
std::string MinimalPdf(const std::string& title, const std::vector<std::string>& lines);

}  // namespace evidor::samples
