#pragma once
// The file-system paths the desk handles, in the system's own spelling: the folder of a
// page and a link written on it, whether a file lies in an allowed folder, and a file's
// path as the path of a desk address. On POSIX a path is its own address; on Windows
// "C:\Mapy\Tisk.htm" is served as "/C:/Mapy/Tisk.htm" (file_paths_win.cpp).
#include <string>

namespace evidor::desk::paths {

// The folder of `path` without its last separator; "." when it names none.
std::string DirectoryOf(const std::string& path);

// `name` as a page writes it, after the folder `dir`.
std::string Join(const std::string& dir, const std::string& name);

// Whether `file` lies inside `dir`; both resolved already (no links, no "..").
bool IsInside(const std::string& file, const std::string& dir);

// An absolute path of a file as the path of a desk address, before escaping; any other
// text unchanged.
std::string AddressPathOf(const std::string& path);

// The file an address path names, after unescaping: the inverse of AddressPathOf.
std::string FileOfAddressPath(const std::string& address);

}  // namespace evidor::desk::paths
