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
#include "platform/registry/registry.h"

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

// A temporary directory with stand-in openers: each records its own name and its
// arguments ("name|argc|arg|...") into args.txt. PATH and the settings store point into
// the directory while the fixture lives.
class DesktopShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("evidor-shell-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    const char* path = std::getenv("PATH");
    oldPath_ = path != nullptr ? path : "";
    ::setenv("PATH", ((dir_ / "bin").string() + ":" + oldPath_).c_str(), 1);
    ::setenv("EVIDOR_REGISTRY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    ::unsetenv("EVIDOR_REGISTRY_DIR");
    fs::remove_all(dir_);
  }
  fs::path Opener(const fs::path& where, const std::string& name) {
    fs::path script = where / name;
    fs::path out = dir_ / "args.txt";
    std::ofstream s(script);
    s << "#!/bin/sh\nprintf '%s|' " << name << " \"$#\" \"$@\" > \"" << out.string()
      << ".tmp\"\nmv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    s.close();
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }
  // What the opener recorded (waits for it, the shell does not).
  std::string Recorded() {
    std::string got;
    for (int i = 0; i < 500 && got.empty(); ++i) {
      std::ifstream in(dir_ / "args.txt");
      std::stringstream ss;
      ss << in.rdbuf();
      got = ss.str();
      if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return got;
  }
  void SetOpenerSetting(const std::string& program) {
    registry::Key::Create(registry::Root::CurrentUser, kOpenerKey)
        .WriteString(kOpenerValue, program);
  }

  fs::path dir_;
  std::string oldPath_;
};

// The desktop shell hands the path to xdg-open from PATH as one argument, untouched by
// any command interpreter: a name with blanks, quotes and shell characters arrives whole.
// No environment switch chooses another program.
TEST_F(DesktopShellTest, XdgOpenFromPathGetsThePathAsOneArgument) {
  Opener(dir_ / "bin", "xdg-open");
  fs::path other = Opener(dir_, "other-open");
  ::setenv("EVIDOR_OPEN_PROGRAM", other.c_str(), 1);
  const std::string path = dir_.string() + "/a b'$(touch " + dir_.string() + "/x)`;\"c.pdf";
  EXPECT_EQ(DocumentOpener(), "xdg-open");
  DesktopShell().OpenDocument(path);
  ::unsetenv("EVIDOR_OPEN_PROGRAM");
  EXPECT_EQ(Recorded(), "xdg-open|1|" + path + "|");
  EXPECT_FALSE(fs::exists(dir_ / "x"));
}

// A program named in the user's settings, by name on PATH or by its path, opens the
// document instead; an empty setting means xdg-open again.
TEST_F(DesktopShellTest, TheProgramNamedInTheSettingsOpensTheDocument) {
  Opener(dir_ / "bin", "xdg-open");
  Opener(dir_ / "bin", "prohlizec");
  fs::path byPath = Opener(dir_, "jinde");
  struct Case {
    std::string setting, want;
  };
  const Case cases[] = {
      {"prohlizec", "prohlizec|1|/d/plan.pdf|"},
      {byPath.string(), "jinde|1|/d/plan.pdf|"},
      {"", "xdg-open|1|/d/plan.pdf|"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "args.txt");
    SetOpenerSetting(c.setting);
    DesktopShell().OpenDocument("/d/plan.pdf");
    EXPECT_EQ(Recorded(), c.want) << c.setting;
  }
}

TEST_F(DesktopShellTest, AnOpenerThatIsNotThereIsAnError) {
  SetOpenerSetting("evidor-no-such-opener");
  try {
    DesktopShell().OpenDocument("/d/plan.pdf");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("Program evidor-no-such-opener nelze spustit: soubor nebo složka neexistuje"),
              std::string::npos)
        << e.what();
  }
}

// An opener that ends at once with a failure tells the user why, not the terminal.
TEST_F(DesktopShellTest, AnOpenerThatCannotOpenTheDocumentIsAnError) {
  struct Case {
    std::string script, message;
  };
  const Case cases[] = {
      {"echo \"no method available for opening '$1'\" >&2; exit 3",
       "Dokument /d/plan.pdf nelze otevřít: no method available for opening '/d/plan.pdf'"},
      {"exit 4", "Dokument /d/plan.pdf nelze otevřít: program " + (dir_ / "selze").string() +
                     " skončil s kódem 4"},
  };
  for (const Case& c : cases) {
    const fs::path script = dir_ / "selze";
    std::ofstream(script) << "#!/bin/sh\n" << c.script << "\n";
    fs::permissions(script, fs::perms::owner_all);
    SetOpenerSetting(script.string());
    try {
      DesktopShell().OpenDocument("/d/plan.pdf");
      ADD_FAILURE() << "no error: " << c.script;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ShellTest, AMissingProgramIsAnError) {
  EXPECT_THROW(StartProgram("/nonexistent/evidor-open", {"x"}), Error);
}

}  // namespace
}  // namespace evidor::shell
