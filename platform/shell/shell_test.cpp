#include "platform/shell/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/error.h"

namespace evidor::shell {
namespace {

namespace fs = std::filesystem;

TEST(ShellTest, ScriptedShellRecordsAndIsCurrentOnlyInItsScope) {
  Shell* before = &Current();
  ScriptedShell scripted;
  {
    ScopedShell scope(scripted);
    Current().OpenDocument("/data/Obce/smlouva.pdf");
    Current().OpenDocument("/data/Obce/a b;c.doc");
  }
  EXPECT_EQ(&Current(), before);
  EXPECT_EQ(scripted.opened(),
            (std::vector<std::string>{"/data/Obce/smlouva.pdf", "/data/Obce/a b;c.doc"}));
}

// The desktop shell hands the path to the program as one argument, untouched by any
// command interpreter: a name with blanks, quotes and shell characters arrives whole.
TEST(ShellTest, DesktopShellPassesThePathAsOneArgument) {
  fs::path dir = fs::temp_directory_path() / ("evidor-shell-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path out = dir / "args.txt";
  fs::path script = dir / "open.sh";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << out.string() << ".tmp\"\nmv \""
      << out.string() << ".tmp\" \"" << out.string() << "\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  ::setenv("EVIDOR_OPEN_PROGRAM", script.c_str(), 1);
  const std::string path = dir.string() + "/a b'$(touch x)`;\"c.pdf";
  DesktopShell().OpenDocument(path);
  ::unsetenv("EVIDOR_OPEN_PROGRAM");
  std::string got;
  for (int i = 0; i < 500 && got.empty(); ++i) {
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    got = ss.str();
    if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(got, "1|" + path + "|");
  EXPECT_FALSE(fs::exists(dir / "x"));
  fs::remove_all(dir);
}

TEST(ShellTest, AMissingProgramIsAnError) {
  EXPECT_THROW(StartProgram("/nonexistent/evidor-open", {"x"}), Error);
}

}  // namespace
}  // namespace evidor::shell
