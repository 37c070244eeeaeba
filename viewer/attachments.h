#pragma once
// Attached files on disk, in the documents folder of an inventory.
#include <string>

namespace evidor {

// A file name the user gave or a record holds, joined to the directory it belongs to;
// a name that would lead out of it, also through a link inside it, is refused with a
// Czech message.
std::string PathInside(const std::string& directory, const std::string& name);

// A copy that replaces the target and leaves it writable, written under a fresh name
// created exclusively and renamed over the target, so it never writes through a
// planted link and never leaves a half-written attachment; copies left by killed
// processes are removed by the next copy into the folder.
void CopyAttachment(const std::string& source, const std::string& target);
// A deletion where a missing file is no error.
void DeleteAttachment(const std::string& path);

// The name under which `name` is attached in `directory`: the file there whose name
// equals it ignoring case (as the attachment field compares names), else `name`.
std::string AttachmentName(const std::string& directory, const std::string& name);

// True for an existing regular file (links followed).
bool IsRegularFile(const std::string& path);
// The directory part of a path with its final "/", or "." when it has none.
std::string DirectoryOf(const std::string& path);

}  // namespace evidor
