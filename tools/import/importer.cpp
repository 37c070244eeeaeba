// The import as a whole: checks, the watched child process, putting the result in place.
#include "tools/import/importer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "platform/data/data.h"
#include "platform/text/system_error.h"
#include "platform/text/text.h"
#include "tools/import/jet_reader.h"

namespace evidor::import {

namespace {

// Turns the current errno into readable text, so it must be called before any other call can
// change errno.
std::string Errno() { return text::SystemErrorText(errno); }

// Returns the folder part of a path, for example "/d/inv.mdb" gives "/d", "/inv.mdb" gives "/" and
// "inv.mdb" gives ".", so the result can always be opened or prefixed.
std::string DirOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithIgnoreCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() &&
         text::EqualsIgnoreAsciiCase(s.substr(s.size() - suffix.size()), suffix);
}

// Uses lstat, so a dangling symbolic link still counts as existing.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Returns -1 when the file cannot be stat'ed, so a "> 0" test treats a missing file like an empty
// one.
off_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// A connection of the database engine holds a read lock on byte 128 of the shared-memory
// file ("-shm") for as long as it is open.
bool InUse(const std::string& db) {
  // With no "-shm" file there is no shared memory to lock, and the database counts as unused.
  int fd = ::open((db + "-shm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 128;
  lock.l_len = 1;
  // F_GETLK with F_WRLCK asks whether a write lock on that byte would conflict; any other
  // process's read lock does, and l_type then reports it. A failing fcntl also counts as unused.
  bool used = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return used;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

// Reads at most 20 bytes; a short file gives a shorter head, and every test checks the length
// before comparing.
FileKind KindOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileKind::Unreadable;
  char h[20] = {};
  in.read(h, sizeof h);
  std::string_view head(h, static_cast<std::size_t>(in.gcount()));
  // The Jet and ACE signatures start at byte 4 and are 15 bytes long, which needs at least 19
  // bytes read.
  if (head.size() >= 19 &&
      (head.substr(4, 15) == "Standard Jet DB" || head.substr(4, 15) == "Standard ACE DB"))
    return FileKind::Jet;
  // The 16 compared bytes include the literal's terminating NUL, matching the SQLite header
  // "SQLite format 3" followed by a zero byte.
  if (head.size() >= 16 && std::memcmp(h, "SQLite format 3", 16) == 0) return FileKind::Inventory;
  return FileKind::Other;
}

namespace {

// Removes the file and the companions the database engine may create beside it; unlink errors,
// such as a missing file, are ignored.
void RemoveTemporary(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

// Syncing the folder makes a rename or link in it durable; failures are ignored because the file
// itself was already synced.
void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Loops because a pipe write may take only part of the data; EINTR retries, and any other error
// drops the rest.
void WriteAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the watcher is gone: nothing left to tell
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// ---- messages from the child: one line each, fields separated by tabs -------------------

std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

// Reverses Escape: "a\\tb" yields one field "a<tab>b", while a bare tab starts a new field. The
// vector starts with one empty field, so even an empty line gives f[0]. An unknown escape keeps
// the escaped character, and a lone trailing backslash is kept as is.
std::vector<std::string> SplitMessage(std::string_view line) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.emplace_back();
    } else if (c == '\\' && i + 1 < line.size()) {
      char e = line[++i];
      fields.back() += e == 't' ? '\t' : e == 'n' ? '\n' : e;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// Each field is escaped, so tabs and newlines inside a name or error text cannot break the line or
// field structure read by SplitMessage.
std::string Message(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& f : fields) {
    if (!line.empty()) line += '\t';
    line += Escape(f);
  }
  return line + "\n";
}

// Non-numeric text gives 0.
std::int64_t ToInt(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }

// Progress of the child, sent to the watcher; row counts at most ten times a second.
class PipeProgress : public ImportProgress {
 public:
  // Does not own the descriptor; RunChild closes it after the last message.
  explicit PipeProgress(int fd) : fd_(fd) {}
  void Begin(int tables, std::int64_t rows) override {
    WriteAll(fd_, Message({"begin", std::to_string(tables), std::to_string(rows)}));
  }
  // The name goes last in the message; the watcher reads it as field 3 and the row count as field
  // 2.
  void Table(int index, const std::string& name, std::int64_t rows) override {
    WriteAll(fd_, Message({"table", std::to_string(index), std::to_string(rows), name}));
  }
  void Rows(std::int64_t table_rows, std::int64_t all_rows) override {
    WriteAll(fd_, Message({"rows", std::to_string(table_rows), std::to_string(all_rows)}));
  }
  void End() override { WriteAll(fd_, Message({"end"})); }

 private:
  int fd_;
};

// Runs only in the forked child. It writes "open", then progress, then "jet", one "result" per
// table, any "note" lines and finally "ok", or "error" with the exception text. The exit status is
// 0 only when conversion finished without an exception.
[[noreturn]] void RunChild(const ImportOptions& options, const std::string& temporary, int msg_fd,
                           int diag_fd) {
  // The library reports on stdout and stderr, endlessly on some damaged files: the
  // watcher drains that and keeps the beginning for a crash report.
  ::dup2(diag_fd, STDOUT_FILENO);
  ::dup2(diag_fd, STDERR_FILENO);
  ::close(diag_fd);
  // Gives the library an empty stdin, so nothing can wait on the terminal.
  int null_fd = ::open("/dev/null", O_RDONLY);
  if (null_fd >= 0) {
    ::dup2(null_fd, STDIN_FILENO);
    ::close(null_fd);
  }
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGPIPE, SIG_IGN);
  // SIGINT and SIGTERM return to their default action so they end the child. SIGPIPE is ignored,
  // so a vanished watcher makes writes fail in WriteAll instead of killing the process.
  int code = 0;
  try {
    WriteAll(msg_fd, Message({"open"}));
    JetFile jet(options.source, options.code_page);
    // The dataset layer turns every file it opens to write-ahead logging, durably; the
    // temporary file needs no durability until the watcher syncs it once at the end.
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(temporary.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
      sqlite3_exec(raw, "PRAGMA synchronous=OFF; PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    data::Connection connection;
    connection.OpenFile(temporary);
    PipeProgress progress(msg_fd);
    ImportResult r = ConvertJetFile(jet, connection, &progress);
    // Closing before the result lines makes the file complete before the watcher can see "ok".
    connection.Close();
    WriteAll(msg_fd, Message({"jet", std::to_string(r.jet_version), std::to_string(r.code_page),
                              r.code_page_overridden ? "1" : "0"}));
    for (const TableResult& t : r.tables) {
      WriteAll(msg_fd, Message({"result", std::to_string(t.rows), std::to_string(t.source_rows),
                                std::to_string(t.indexes), t.name}));
    }
    for (const std::string& n : r.notes) WriteAll(msg_fd, Message({"note", n}));
    WriteAll(msg_fd, Message({"ok"}));
  } catch (const std::exception& e) {
    WriteAll(msg_fd, Message({"error", e.what()}));
    code = 1;
  } catch (...) {
    code = 1;
  }
  ::close(msg_fd);
  ::_exit(code);  // nothing of the parent's state may run in the child
}

// A temporary file in the target's folder, so the final rename stays within one file
// system. Removed by the destructor unless released.
class Temporary {
 public:
  // Example: target "/d/inv.mdb" gives "/d/.inv.mdb.import-XXXXXX", and mkstemp replaces the X's
  // in place and creates the file exclusively. The descriptor is closed because the child reopens
  // the file by path.
  explicit Temporary(const std::string& target) {
    std::string pattern = DirOf(target) + "/." + NameOf(target) + ".import-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      throw ImportError("Ve složce " + DirOf(target) + " nelze vytvořit soubor (" + Errno() +
                        ").");
    }
    ::close(fd);
    path_ = pattern;
  }
  ~Temporary() {
    if (!path_.empty()) RemoveTemporary(path_);
  }
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;
  const std::string& Path() const { return path_; }
  // Called once the file has been moved under the target's name, so the destructor no longer
  // removes anything.
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

struct ChildOutcome {
  // Set only when the child sent "ok" and then exited with status 0.
  bool ok = false;
  std::string error;     // the child's own message
  bool timed_out = false;
  bool cancelled = false;
  // Set only when the watcher did not kill the child itself.
  int signal = 0;        // the child died of it
  std::string diagnostics;
  ImportResult result;
};

// Forks the child and, until both pipes close, polls every 100 ms. Complete message lines are
// passed to handle, diagnostics are drained, and cancellation and the stall limit are checked. The
// child is then reaped. Only the msg pipe counts as a sign of progress.
ChildOutcome RunWatched(const ImportOptions& options, const std::string& temporary,
                        ImportProgress* progress) {
  int msg[2], diag[2];
  // O_CLOEXEC keeps the pipe ends out of programs started by exec; in the child, dup2 produces
  // stdout and stderr without that flag.
  if (::pipe2(msg, O_CLOEXEC) != 0) throw ImportError("Import nelze spustit (" + Errno() + ").");
  if (::pipe2(diag, O_CLOEXEC) != 0) {
    ::close(msg[0]);
    ::close(msg[1]);
    throw ImportError("Import nelze spustit (" + Errno() + ").");
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {msg[0], msg[1], diag[0], diag[1]}) ::close(fd);
    throw ImportError("Import nelze spustit (" + Errno() + ").");
  }
  if (pid == 0) {
    ::close(msg[0]);
    ::close(diag[0]);
    RunChild(options, temporary, msg[1], diag[1]);
  }
  ::close(msg[1]);
  ::close(diag[1]);

  using Clock = std::chrono::steady_clock;
  // A timeout of zero or less means 30 seconds. It limits the time between two messages, not the
  // whole import.
  const auto limit = std::chrono::seconds(options.timeout_seconds > 0 ? options.timeout_seconds : 30);
  auto last_sign = Clock::now();
  ChildOutcome out;
  std::string pending;
  bool msg_open = true, diag_open = true, killed = false;
  // Lines with an unknown kind or too few fields are ignored, so a cut-off last message changes
  // nothing.
  auto handle = [&](const std::string& line) {
    std::vector<std::string> f = SplitMessage(line);
    const std::string& kind = f[0];
    if (kind == "begin" && f.size() >= 3) {
      if (progress) progress->Begin(static_cast<int>(ToInt(f[1])), ToInt(f[2]));
    } else if (kind == "table" && f.size() >= 4) {
      if (progress) progress->Table(static_cast<int>(ToInt(f[1])), f[3], ToInt(f[2]));
    } else if (kind == "rows" && f.size() >= 3) {
      if (progress) progress->Rows(ToInt(f[1]), ToInt(f[2]));
    } else if (kind == "end") {
      if (progress) progress->End();
    } else if (kind == "jet" && f.size() >= 4) {
      out.result.jet_version = static_cast<int>(ToInt(f[1]));
      out.result.code_page = static_cast<int>(ToInt(f[2]));
      out.result.code_page_overridden = f[3] == "1";
    } else if (kind == "result" && f.size() >= 5) {
      // The name is the last message field but the first value in the pushed TableResult.
      out.result.tables.push_back({f[4], ToInt(f[1]), ToInt(f[2]), static_cast<int>(ToInt(f[3]))});
    } else if (kind == "note" && f.size() >= 2) {
      out.result.notes.push_back(f[1]);
    } else if (kind == "error" && f.size() >= 2) {
      out.error = f[1];
    } else if (kind == "ok") {
      out.ok = true;
    }
  };

  while (msg_open || diag_open) {
    // A negative descriptor makes poll skip that entry, so a closed pipe is no longer watched.
    pollfd fds[2] = {{msg_open ? msg[0] : -1, POLLIN, 0}, {diag_open ? diag[0] : -1, POLLIN, 0}};
    int n = ::poll(fds, 2, 100);
    if (n < 0 && errno != EINTR) {
      ::kill(pid, SIGKILL);  // no way left to watch it
      killed = true;
      break;
    }
    char buf[65536];
    // POLLHUP and POLLERR also lead to a read; it returns 0 or fails, and the pipe is then marked
    // closed.
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = ::read(msg[0], buf, sizeof buf);
      if (got > 0) {
        last_sign = Clock::now();
        pending.append(buf, static_cast<std::size_t>(got));
        std::size_t nl;
        // A partial line stays in pending until its newline arrives in a later read.
        while ((nl = pending.find('\n')) != std::string::npos) {
          handle(pending.substr(0, nl));
          pending.erase(0, nl + 1);
        }
      } else if (got == 0 || errno != EINTR) {
        msg_open = false;
      }
    }
    if (n > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      ssize_t got = ::read(diag[0], buf, sizeof buf);
      // Reading continues after the cap, so the library never blocks on a full pipe. Only reads
      // that start below 4096 bytes are kept, so the start of its output survives.
      if (got > 0) {
        if (out.diagnostics.size() < 4096)
          out.diagnostics.append(buf, std::min<std::size_t>(static_cast<std::size_t>(got), 4096));
      } else if (got == 0 || errno != EINTR) {
        diag_open = false;
      }
    }
    // After SIGKILL the loop only drains; the kill closes the child's pipe ends, which ends the
    // loop.
    if (killed) continue;  // drain until the pipes close
    if (options.cancelled && options.cancelled()) {
      out.cancelled = true;
    } else if (msg_open && Clock::now() - last_sign > limit) {
      out.timed_out = true;
    } else {
      continue;
    }
    ::kill(pid, SIGKILL);
    killed = true;
  }
  ::close(msg[0]);
  ::close(diag[0]);
  int status = 0;
  // Retries when interrupted, so the child is always reaped and leaves no zombie.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status) && !killed) out.signal = WTERMSIG(status);
  // A non-zero exit or any death by signal overrides an "ok" already received.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.ok = false;
  return out;
}

// Keeps the Jet original under its new name before the new inventory takes the old one,
// so that at every moment one of the two names holds it.
void KeepOriginal(const std::string& source, const std::string& keep, bool force) {
  // link fails with EEXIST rather than replace an existing kept original. On success the same file
  // has both names, with no copying.
  if (::link(source.c_str(), keep.c_str()) == 0) return;
  int err = errno;
  if (err == EEXIST && !force) {
    throw ImportError("Soubor " + keep + " již existuje; přepsat ho lze volbou --force.");
  }
  // Replace an older kept original, or copy where the file system has no hard links.
  std::string tmp = keep + ".tmp-" + std::to_string(::getpid());
  ::unlink(tmp.c_str());
  if (::link(source.c_str(), tmp.c_str()) != 0) {
    // Copy fallback; the copy is synced before rename so the kept name never points at incomplete
    // data.
    std::ifstream in(source, std::ios::binary);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.flush();
    if (!in || !out) {
      ::unlink(tmp.c_str());
      throw ImportError("Původní soubor nelze uložit jako " + keep + ".");
    }
    out.close();
    int fd = ::open(tmp.c_str(), O_RDONLY);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
  }
  if (::rename(tmp.c_str(), keep.c_str()) != 0) {
    std::string e = Errno();
    ::unlink(tmp.c_str());
    throw ImportError("Původní soubor nelze uložit jako " + keep + " (" + e + ").");
  }
}

}  // namespace

// Example: "Inv.MDB" gives "Inv.jet.mdb" and "inv.dat" gives "inv.dat.jet.mdb"; the suffix test
// ignores case.
std::string KeptOriginalName(const std::string& path) {
  if (EndsWithIgnoreCase(path, ".mdb")) return path.substr(0, path.size() - 4) + ".jet.mdb";
  return path + ".jet.mdb";
}

// Without a target, "a.jet.mdb" becomes "a.mdb", "a.mdb" stays in place, "a.accdb" becomes "a.mdb"
// and "x.d/file" becomes "x.d/file.mdb". A dot only counts as an extension after the last slash
// and not as its first character.
ImportPlan PlanImport(const std::string& source, const std::string& target) {
  ImportPlan plan;
  plan.source = source;
  if (target.empty()) {
    if (EndsWithIgnoreCase(source, ".jet.mdb")) {
      plan.target = source.substr(0, source.size() - 8) + ".mdb";
    } else if (EndsWithIgnoreCase(source, ".mdb")) {
      plan.target = source;
    } else {
      std::size_t dot = source.rfind('.');
      std::size_t slash = source.rfind('/');
      bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
      plan.target = (has_ext ? source.substr(0, dot) : source) + ".mdb";
    }
  } else {
    plan.target = target;
  }
  // SameFile also catches another path to the same file, such as "./a.mdb"; the target then takes
  // the source's spelling and the import runs in place.
  if (plan.target == source || SameFile(plan.target, source)) {
    plan.target = source;
    plan.keep_original = KeptOriginalName(source);
  }
  return plan;
}

// The checks run before anything is created. After that, the child converts into a temporary file,
// which is synced, given its mode and then placed under the target's name. A throw after the
// Temporary exists removes the temporary file.
ImportResult ImportInventory(const ImportOptions& options, ImportProgress* progress) {
  if (options.source.empty()) throw ImportError("Není zadán soubor, který se má převést.");
  ImportPlan plan = PlanImport(options.source, options.target);
  const std::string& source = plan.source;

  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) throw ImportError("Soubor " + source + " neexistuje.");
  if (!S_ISREG(st.st_mode)) throw ImportError(source + " není soubor.");
  switch (KindOf(source)) {
    case FileKind::Jet:
      break;
    case FileKind::Inventory:
      throw ImportError("Soubor " + source +
                        " už je evidencí tohoto programu; převádět ho není třeba.");
    case FileKind::Unreadable:
      throw ImportError("Soubor " + source + " nelze číst (" + Errno() + ").");
    case FileKind::Other:
      throw ImportError("Soubor " + source + " není databáze Access (Jet).");
  }

  // Replacing the source itself needs no --force, because the source is kept under the
  // kept-original name.
  const bool in_place = !plan.keep_original.empty();
  struct stat target_st {};
  const bool target_exists = ::stat(plan.target.c_str(), &target_st) == 0;
  if (target_exists && !in_place && !options.force) {
    throw ImportError("Soubor " + plan.target +
                      " již existuje; přepsat ho lze volbou --force, nebo zadejte jiný cíl.");
  }
  if (in_place && Exists(plan.keep_original) && !options.force) {
    throw ImportError("Soubor " + plan.keep_original +
                      " (původní databáze z dřívějšího importu?) již existuje; přepsat ho lze "
                      "volbou --force.");
  }
  // A target with a write-ahead log is open in another program, or was not closed;
  // a new file under its name would get that log applied to it.
  if (target_exists && (FileSize(plan.target + "-wal") > 0 || InUse(plan.target))) {
    throw ImportError("Evidence " + plan.target +
                      " je otevřena jiným programem nebo nebyla řádně zavřena (existuje " +
                      plan.target + "-wal). Zavřete ji a import zopakujte.");
  }
  // The temporary file is created in this folder, so the folder must exist before the child
  // starts.
  struct stat dir_st {};
  if (::stat(DirOf(plan.target).c_str(), &dir_st) != 0 || !S_ISDIR(dir_st.st_mode))
    throw ImportError("Složka " + DirOf(plan.target) + " neexistuje.");

  Temporary temporary(plan.target);
  ChildOutcome outcome = RunWatched(options, temporary.Path(), progress);
  const std::string failed = "Soubor " + source + " se nepodařilo převést: ";
  const std::string nothing = " Cílový soubor nevznikl.";
  if (outcome.cancelled) throw ImportError("Import byl přerušen." + nothing);
  if (outcome.timed_out) {
    throw ImportError(failed + "čtení se zastavilo a ani po " +
                      std::to_string(options.timeout_seconds > 0 ? options.timeout_seconds : 30) +
                      " s nepokročilo; soubor je nejspíš poškozený." + nothing);
  }
  if (outcome.signal) {
    std::string detail;
    // Example: diagnostics "bad page\nmore" give " (bad page)"; without a newline, find returns
    // npos and the cut falls at 200 characters.
    std::size_t eol = outcome.diagnostics.find('\n');
    if (!outcome.diagnostics.empty())
      detail = " (" + outcome.diagnostics.substr(0, std::min<std::size_t>(eol, 200)) + ")";
    throw ImportError(failed + "čtení souboru skončilo havárií, signál " +
                      std::to_string(outcome.signal) + detail + "; soubor je nejspíš poškozený." +
                      nothing);
  }
  if (!outcome.ok) {
    throw ImportError(failed + (outcome.error.empty() ? "převod skončil neočekávaně."
                                                      : outcome.error) + nothing);
  }

  // Durable before it is visible.
  mode_t mode;
  // An existing target's permission bits carry over; otherwise the mode is what a new file would
  // get, for example umask 022 gives 0644. mkstemp itself creates 0600.
  if (target_exists) {
    mode = target_st.st_mode & 07777;
  } else {
    // umask has no read-only form, so it is set and then restored at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int fd = ::open(temporary.Path().c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0 || ::fchmod(fd, mode) != 0) {
    std::string e = Errno();
    if (fd >= 0) ::close(fd);
    throw ImportError("Převedenou evidenci nelze uložit (" + e + ")." + nothing);
  }
  ::close(fd);

  // An empty log and the shared-memory file of the replaced file, left by a reader that
  // could not remove them, belong to the old file.
  if (target_exists && !InUse(plan.target) && FileSize(plan.target + "-wal") <= 0) {
    ::unlink((plan.target + "-wal").c_str());
    ::unlink((plan.target + "-shm").c_str());
  }
  // The source gets its kept name before the rename takes its old name, so its data stays
  // reachable throughout.
  if (in_place) KeepOriginal(source, plan.keep_original, options.force);
  // rename replaces an existing target in one step, which only an in-place import or --force
  // allows.
  if (in_place || options.force) {
    if (::rename(temporary.Path().c_str(), plan.target.c_str()) != 0) {
      std::string e = Errno();
      // The rename failed, so the source still holds its own name and the extra kept name can go.
      if (in_place) ::unlink(plan.keep_original.c_str());
      throw ImportError("Převedenou evidenci nelze uložit jako " + plan.target + " (" + e + ")." +
                        nothing);
    }
  } else {
    // Never over a file that appeared meanwhile.
    if (::link(temporary.Path().c_str(), plan.target.c_str()) == 0) {
      ::unlink(temporary.Path().c_str());
    } else {
      int err = errno;
      // These errors mean the file system has no hard links, so rename is used, but only while the
      // target is still absent.
      bool no_links = err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK;
      if (!no_links || Exists(plan.target) ||
          ::rename(temporary.Path().c_str(), plan.target.c_str()) != 0) {
        // An existing target gets its own message; any other failure reports the link error.
        std::string e = err == EEXIST || Exists(plan.target) ? "soubor mezitím vznikl"
                                                             : text::SystemErrorText(err);
        throw ImportError("Převedenou evidenci nelze uložit jako " + plan.target + " (" + e +
                          ")." + nothing);
      }
    }
  }
  temporary.Release();
  // Makes the new directory entry durable; the file's contents were already synced.
  SyncDirectory(DirOf(plan.target));

  // The table list, version and notes come from the child's messages; the paths come from the
  // plan.
  ImportResult result = std::move(outcome.result);
  result.source = source;
  result.target = plan.target;
  result.kept_original = plan.keep_original;
  return result;
}

}  // namespace evidor::import
