// Copies of attached files: never written through a link, never left half-written under
// the target's name.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/error.h"
#include "util/string_helpers.h"
#include "viewer/attachments.h"

namespace evidor {

namespace {

namespace fs = std::filesystem;

// Copies are written under a hidden name that tells the machine and the process, so
// that a copy left by a killed process is known as such and never taken for an
// attachment: ".evidor-part.<host>.<pid>.<random>".
constexpr std::string_view kPartPrefix = ".evidor-part.";

std::string HostName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
  std::string h = host;
  for (char& c : h) {
    if (c == '/') c = '_';
  }
  return h;
}

// Removes the copies of this machine's processes that are gone.
void RemoveLeftoverParts(const std::string& directory) {
  std::error_code ec;
  const std::string prefix = std::string(kPartPrefix) + HostName() + ".";
  for (const auto& entry : fs::directory_iterator(directory.empty() ? "." : directory, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string rest = name.substr(prefix.size());  // "<pid>.<random>"
    const std::size_t dot = rest.find('.');
    if (dot == std::string::npos || dot == 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(rest.c_str(), &end, 10);
    if (end != rest.c_str() + dot || pid <= 0) continue;
    if (pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlink(entry.path().c_str());
  }
}

}  // namespace

void CopyAttachment(const std::string& source, const std::string& target) {
  const std::string directory = DirectoryOf(target);
  RemoveLeftoverParts(directory);
  // Copied beside the target under a new, unguessable name created exclusively (so
  // never through a planted link) and renamed over it: an interrupted copy never
  // leaves a half-written attachment under the target's name.
  std::string part = (directory == "." ? std::string("./") : directory) +
                     std::string(kPartPrefix) + HostName() + "." +
                     std::to_string(::getpid()) + ".XXXXXX";
  const auto fail = [&](int out) {
    if (out >= 0) {
      ::close(out);
      ::unlink(part.c_str());
    }
    throw Error("Nelze zkopírovat soubor '" + source + "' do '" + target + "'");
  };
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in < 0) fail(-1);
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    fail(-1);
  }
  const int out = ::mkostemp(part.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    fail(-1);
  }
  bool ok = true;
  char buf[1 << 16];
  for (;;) {
    ssize_t got = ::read(in, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got && ok;) {
      ssize_t n = ::write(out, buf + done, static_cast<std::size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += n;
    }
    if (!ok) break;
  }
  ::close(in);
  // The source's permissions; a file from a read-only medium arrives writable.
  if (!ok || ::fchmod(out, (st.st_mode & 0777) | S_IWUSR) != 0 || ::fsync(out) != 0 ||
      ::rename(part.c_str(), target.c_str()) != 0) {
    fail(out);
  }
  ::close(out);
}

}  // namespace evidor
