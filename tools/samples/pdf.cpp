/*
 * Builds a one-page PDF as text: six objects are appended in order while their byte offsets are
 * recorded, then a cross-reference table and trailer point back at those offsets. Literal turns
 * the title and each line into an escaped string operand.
 */
#include "tools/samples/pdf.h"

#include <cstdio>

namespace evidor::samples {
namespace {

// A PDF string literal: printable ASCII, with "(", ")" and "\" escaped. A UTF-8
// sequence becomes one "?".
std::string Literal(const std::string& text) {
  std::string out = "(";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
      out.push_back('?');
    } else if (c == '(' || c == ')' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      // Control characters such as tabs and newlines become spaces.
      out.push_back(' ');
    }
  }
  out.push_back(')');
  return out;
}

}  // namespace

std::string MinimalPdf(const std::string& title, const std::vector<std::string>& lines) {
  std::string content = "BT\n/F1 18 Tf\n72 770 Td\n" + Literal(title) + " Tj\n/F1 11 Tf\n";
  for (const std::string& line : lines) content += "0 -18 Td\n" + Literal(line) + " Tj\n";
  content += "ET\n";

  // Object numbers are the index plus one, and the references inside (2 0 R, 5 0 R and so on)
  // depend on this order.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
      "/Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Title " + Literal(title) + " /Producer (Evidor) >>",
  };

  std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  std::size_t xref = pdf.size();
  // Entry 0 is the free head with generation 65535; the count covers it plus all six objects.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    // Each entry is 20 bytes: a 10-digit offset, a 5-digit generation, the type and a
    // space-newline end; the buffer leaves room for the terminator.
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace evidor::samples
