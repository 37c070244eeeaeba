#pragma once
// The desktop shell: opens a document with the program the desktop associates with it.
// The real shell starts xdg-open directly (no command interpreter), the path being one
// argument, so no character of a file name can change what runs. The scripted shell
// records the calls for tests. Module code reaches it through the process-wide current
// shell.
#include <string>
#include <vector>

namespace evidor::shell {

class Shell {
 public:
  virtual ~Shell() = default;
  // Starts the associated program on `path` and returns without waiting for it.
  // Raises evidor::Error when the program cannot be started.
  virtual void OpenDocument(const std::string& path) = 0;
};

// xdg-open, or the program named by EVIDOR_OPEN_PROGRAM when that is set.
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
