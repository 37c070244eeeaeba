#pragma once
// Measures shared by the desks that draw nothing themselves or draw in a browser: the
// frames of windows and the widths of text in the desk's face ("DejaVu Sans Condensed",
// kerning and ligatures off, so a line is as wide as the sum of its characters).
#include <string>
#include <vector>

#include "platform/desk/form.h"
#include "platform/desk/geometry.h"

namespace evidor::desk::metrics {

// CSS font-family of the desk's face.
inline constexpr const char* kFontFamily =
    "\"DejaVu Sans Condensed\", \"DejaVu Sans\", sans-serif";

// Size of a font in CSS pixels and its line height.
double FontPixels(const Font& font);
int LineHeight(const Font& font);

// Border width and caption height of a window frame.
int BorderWidth(BorderStyle style);
int CaptionHeight(BorderStyle style);
Size FrameExtent(BorderStyle style);

Size TextExtent(const Font& font, const std::string& text);
// Greedy word wrap at blanks into max_width; line breaks kept, tab stops every 8 blanks.
Size WrappedTextExtent(const Font& font, const std::string& text, int max_width);

// The lines of a text split at CR LF, LF or CR.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace evidor::desk::metrics
