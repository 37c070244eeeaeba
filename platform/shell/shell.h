#pragma once
// The desktop shell: opens a document with the program the desktop associates with it.
// The real shell starts the user's opener (xdg-open unless the settings name another)
// directly (no command interpreter), the path being one argument, so no character of a
// file name can change what runs. The scripted shell
// records the calls for tests. Module code reaches it through the process-wide current
// shell.
#include <string>
#include <vector>

namespace evidor::shell {

class Shell {
 public:
  virtual ~Shell() = default;
  // Starts the associated program on `path` and returns without waiting for it.
  // Raises evidor::Error when the program cannot be started or reports at once that
  // it cannot open the document.
  virtual void OpenDocument(const std::string& path) = 0;
};

// The user's choice of the program that opens documents: the string value
// "OpenProgram" of HKEY_CURRENT_USER\Software\Evidor\Shell (a name looked up on PATH,
// or a path). Without it, xdg-open.
inline constexpr const char* kOpenerKey = "\\Software\\Evidor\\Shell";
inline constexpr const char* kOpenerValue = "OpenProgram";
// The program DesktopShell starts; a damaged settings store raises its registry error.
std::string DocumentOpener();

// Starts DocumentOpener() on the path.
class DesktopShell : public Shell {
 public:
  void OpenDocument(const std::string& path) override;
};

// Records every call; starts nothing.
class ScriptedShell : public Shell {
 public:
  void OpenDocument(const std::string& path) override { opened_.push_back(path); }
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  std::vector<std::string> opened_;
};

// Starts `program` with the arguments, without a command interpreter and without
// waiting for it to end (the child is reaped in the background).
void StartProgram(const std::string& program, const std::vector<std::string>& arguments);

// The process-wide current shell; the desktop shell unless another was set.
Shell& Current();
void SetCurrent(Shell* shell);  // nullptr: back to the desktop shell

class ScopedShell {
 public:
  explicit ScopedShell(Shell& shell);
  ~ScopedShell();
  ScopedShell(const ScopedShell&) = delete;
  ScopedShell& operator=(const ScopedShell&) = delete;

 private:
  Shell* previous_;
};

}  // namespace evidor::shell
