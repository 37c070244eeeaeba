#pragma once
// What the browser desk sends to the browser: the desk page (styles and script that draw
// the windows) and the bridge script added to every page a web-browser control shows.
#include <cstdint>
#include <string>

namespace evidor::desk::page {

// The desk page, UTF-8.
const std::string& DeskPage();

// The bridge for one page of one control, as a script element of ASCII characters only
// (so it fits a page in any single-byte code page).
std::string BridgeElement(std::uint64_t window, const std::string& control,
                          std::uint64_t version);

// What a frame gets for a page version the desk no longer has: a page whose script
// tells the desk page to show the control's current page instead.
const std::string& StalePage();

// The page with the script element put right after its <head> tag (or its <html> tag,
// or in front of everything when it has neither).
std::string InjectBridge(const std::string& page, const std::string& element);
// True when the page has a head tag (the start of a page is enough to tell).
bool HasHeadTag(const std::string& page);

}  // namespace evidor::desk::page
