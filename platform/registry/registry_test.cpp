/*
 * Tests the file-backed registry store through its public calls only: each test points
 * EVIDOR_REGISTRY_DIR at a fresh temporary directory, works with Key, KeyExists, DeleteKey and
 * StoreFile, and checks both the returned values and the exact bytes of user.reg. The expected
 * file is text in the Windows .reg export layout: a header line, bracketed key sections and quoted
 * name=value lines. ReadAll and WriteAll let a test inspect or plant that file byte for byte.
 * Beyond plain round trips, the tests pin down case-insensitive names, escaping, read-only keys,
 * the line numbers reported for damaged files, reading UTF-16 exports and concurrent writers in
 * forked processes.
 */
#include "platform/registry/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace evidor::registry {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The leading backslash is accepted and dropped: Key::Path() and the section header carry the path
// without it, as CreatingAKeyStoresIt shows.
constexpr const char* kAliases = "\\Software\\MERSONA\\TERVAN\\7.0\\Aliases";

// Binary mode keeps CR, NUL and multi-byte UTF-8 bytes as they are, so comparisons see the file
// exactly; a file that cannot be opened yields an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A truncating binary write, so a planted file holds exactly the given bytes, including the NULs
// and lone CRs used by the malformed-file cases.
void WriteAll(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << data;
}

// Every test gets its own store directory through EVIDOR_REGISTRY_DIR.
class Registry : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place, hence the writable data() buffer; ASSERT_NE stops the
  // test if no directory could be made. The previous variable value is remembered so TearDown can
  // put it back.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "evidor-registry-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    if (const char* old = std::getenv("EVIDOR_REGISTRY_DIR")) saved_ = old;
    setenv("EVIDOR_REGISTRY_DIR", dir_.c_str(), 1);
  }
  // Restores or removes the variable so later tests and the rest of the process see the
  // environment as before, then deletes every store file the test made.
  void TearDown() override {
    if (saved_) setenv("EVIDOR_REGISTRY_DIR", saved_->c_str(), 1);
    else unsetenv("EVIDOR_REGISTRY_DIR");
    fs::remove_all(dir_);
  }
  fs::path UserFile() const { return dir_ / "user.reg"; }

  fs::path dir_;
  std::optional<std::string> saved_;
};

// With the variable set, both stores sit in its directory; without it, the user store goes to
// XDG_CONFIG_HOME/evidor when that is absolute, else to HOME/.config/evidor, and the machine store
// path is fixed.
TEST_F(Registry, StoreFilesFollowTheEnvironment) {
  EXPECT_EQ(StoreFile(Root::CurrentUser), dir_ / "user.reg");
  EXPECT_EQ(StoreFile(Root::LocalMachine), dir_ / "machine.reg");

  unsetenv("EVIDOR_REGISTRY_DIR");
  std::optional<std::string> xdg, home;
  if (const char* v = std::getenv("XDG_CONFIG_HOME")) xdg = v;
  if (const char* v = std::getenv("HOME")) home = v;
  setenv("HOME", "/home/uzivatel", 1);
  setenv("XDG_CONFIG_HOME", "/srv/konfigurace", 1);
  EXPECT_EQ(StoreFile(Root::CurrentUser), fs::path("/srv/konfigurace/evidor/user.reg"));
  // A relative XDG_CONFIG_HOME is ignored, so the HOME fallback applies, the same as when it is
  // unset.
  setenv("XDG_CONFIG_HOME", "relativni", 1);
  EXPECT_EQ(StoreFile(Root::CurrentUser), fs::path("/home/uzivatel/.config/evidor/user.reg"));
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(StoreFile(Root::CurrentUser), fs::path("/home/uzivatel/.config/evidor/user.reg"));
  EXPECT_EQ(StoreFile(Root::LocalMachine), fs::path("/etc/evidor/machine.reg"));
  // HOME and XDG_CONFIG_HOME are put back by hand because TearDown restores only
  // EVIDOR_REGISTRY_DIR; an originally unset XDG_CONFIG_HOME stays unset from the unsetenv above.
  if (xdg) setenv("XDG_CONFIG_HOME", xdg->c_str(), 1);
  if (home) setenv("HOME", home->c_str(), 1);
  else unsetenv("HOME");
}

// Absence is reported through nullopt and false, not exceptions, and checking must not create the
// store file.
TEST_F(Registry, MissingKeysAndValuesAreNoError) {
  EXPECT_FALSE(Key::Open(Root::CurrentUser, kAliases).has_value());
  EXPECT_FALSE(Key::OpenReadOnly(Root::LocalMachine, kAliases).has_value());
  EXPECT_FALSE(KeyExists(Root::CurrentUser, kAliases));
  EXPECT_FALSE(fs::exists(UserFile()));  // looking creates nothing

  // Creating the key is the first write; on an empty key every read gives nullopt, DeleteValue
  // gives false and ValueNames gives an empty list.
  Key key = Key::Create(Root::CurrentUser, kAliases);
  EXPECT_EQ(key.ReadString("Pracovní"), std::nullopt);
  EXPECT_EQ(key.ReadDword("MinZoom"), std::nullopt);
  EXPECT_FALSE(key.ValueExists("Ikony"));
  EXPECT_FALSE(key.DeleteValue("Ikony"));
  EXPECT_TRUE(key.ValueNames().empty());
}

TEST_F(Registry, CreatingAKeyStoresIt) {
  Key key = Key::Create(Root::CurrentUser, "\\Software\\MERSONA\\TERVAN\\7.0\\History\\WindowPos");
  EXPECT_EQ(key.Path(), "Software\\MERSONA\\TERVAN\\7.0\\History\\WindowPos");
  // A key with no values is still written as its own section, followed by a blank line.
  EXPECT_EQ(ReadAll(UserFile()),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\MERSONA\\TERVAN\\7.0\\History\\WindowPos]\n\n");
  // Keys above a stored key exist too.
  EXPECT_TRUE(KeyExists(Root::CurrentUser, "\\Software\\MERSONA"));
  // Parent keys exist implicitly, and key names match regardless of letter case.
  EXPECT_TRUE(Key::Open(Root::CurrentUser, "\\software\\mersona\\tervan\\7.0").has_value());
  EXPECT_FALSE(KeyExists(Root::CurrentUser, "\\Software\\MERSONA\\TERVAN\\7.1"));
  EXPECT_FALSE(KeyExists(Root::LocalMachine, "\\Software\\MERSONA"));
}

// The file keeps the values in the order they were written; the empty name is stored as @, and a
// dword as dword: with eight lowercase hex digits, so -2 from WriteInteger appears as fffffffe.
TEST_F(Registry, CzechNamesStringsAndDoubleWordsRoundTrip) {
  {
    Key key = Key::Create(Root::CurrentUser, kAliases);
    key.WriteString("Pracovní", "/data/Pracovní");
    key.WriteString("Ikony", "/data/Ikony;Access;/data/ikony.mdb");
    key.WriteString("", "výchozí");
    key.WriteDword("Počet", 0x1234abcd);
    key.WriteInteger("Záporné", -2);
  }
  EXPECT_EQ(ReadAll(UserFile()),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\MERSONA\\TERVAN\\7.0\\Aliases]\n"
            "\"Pracovní\"=\"/data/Pracovní\"\n"
            "\"Ikony\"=\"/data/Ikony;Access;/data/ikony.mdb\"\n"
            "@=\"výchozí\"\n"
            "\"Počet\"=dword:1234abcd\n"
            "\"Záporné\"=dword:fffffffe\n\n");

  auto key = Key::OpenReadOnly(Root::CurrentUser, kAliases);
  ASSERT_TRUE(key.has_value());
  // ValueNames follows the stored order, with the default value as an empty string.
  EXPECT_THAT(key->ValueNames(), ElementsAre("Pracovní", "Ikony", "", "Počet", "Záporné"));
  EXPECT_EQ(key->ReadString("Pracovní"), "/data/Pracovní");
  EXPECT_EQ(key->ReadString(""), "výchozí");
  EXPECT_EQ(key->ReadDword("Počet"), 0x1234abcdu);
  EXPECT_EQ(key->ReadInteger("Záporné"), -2);
  // The same bits read back unsigned: -2 as 32 bits is 0xfffffffe.
  EXPECT_EQ(key->ReadDword("Záporné"), 0xfffffffeu);
  EXPECT_EQ(key->TypeOf("Počet"), ValueType::DWord);
  EXPECT_EQ(key->TypeOf("Ikony"), ValueType::String);
}

// Matching ignores case also for non-ASCII letters such as í and Í, and a write through a second
// Key is seen by the first, so reads go to the store rather than to a copy held by the Key.
TEST_F(Registry, NamesCompareIgnoringCase) {
  Key key = Key::Create(Root::CurrentUser, kAliases);
  key.WriteString("Pracovní", "/a");
  auto other = Key::Open(Root::CurrentUser, "\\SOFTWARE\\mersona\\Tervan\\7.0\\ALIASES");
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->ReadString("PRACOVNÍ"), "/a");
  other->WriteString("pracovní", "/b");
  EXPECT_THAT(key.ValueNames(), ElementsAre("Pracovní"));  // replaced, stored name kept
  EXPECT_EQ(key.ReadString("Pracovní"), "/b");
  EXPECT_TRUE(key.DeleteValue("PRACOVNÍ"));
  EXPECT_TRUE(key.ValueNames().empty());
}

// Reading a value as the other type throws, and the message names the value.
TEST_F(Registry, WrongTypeIsAnError) {
  Key key = Key::Create(Root::CurrentUser, "\\Software\\MERSONA\\TERVAN\\7.0\\Settings");
  key.WriteDword("HtmlForm", 5);
  key.WriteString("MinZoom", "10");
  EXPECT_THROW(key.ReadString("HtmlForm"), RegistryError);
  EXPECT_THROW(key.ReadDword("MinZoom"), RegistryError);
  try {
    key.ReadString("HtmlForm");
  } catch (const Error& e) {  // the common error type catches it
    EXPECT_THAT(e.what(), HasSubstr("HtmlForm"));
  }
  // Writing another type replaces the value.
  key.WriteString("HtmlForm", "100,50,400,300,0");
  EXPECT_EQ(key.ReadString("HtmlForm"), "100,50,400,300,0");
}

// Backslash and double quote are escaped with a backslash in names and values alike; a string with
// a line break cannot sit on one quoted line and is stored as hex(1) instead.
TEST_F(Registry, EscapesAndLineBreaksRoundTrip) {
  Key key = Key::Create(Root::CurrentUser, "\\Software\\Test");
  const std::string value = "C:\\Data\\\"x\"\\";
  key.WriteString("a\\b\"c", value);
  key.WriteString("řádky", "první\ndruhý\r\ntřetí");
  EXPECT_THAT(ReadAll(UserFile()), HasSubstr("\"a\\\\b\\\"c\"=\"C:\\\\Data\\\\\\\"x\\\"\\\\\"\n"));
  EXPECT_THAT(ReadAll(UserFile()), HasSubstr("\"řádky\"=hex(1):"));
  EXPECT_EQ(key.ReadString("a\\b\"c"), value);
  EXPECT_EQ(key.ReadString("řádky"), "první\ndruhý\r\ntřetí");
  // A NUL inside a value is kept; only the terminator of the stored text goes.
  const std::string with_nul("a;\0b", 4);
  key.WriteString("nula", with_nul);
  EXPECT_EQ(Key::Open(Root::CurrentUser, "\\Software\\Test")->ReadString("nula"), with_nul);
  // Names get no hex fallback, so a line break in a name is refused.
  EXPECT_THROW(key.WriteString("zlom\nřádku", "x"), RegistryError);
}

// Read-only keys refuse every write with RegistryError and leave the stored value unchanged.
TEST_F(Registry, ReadOnlyKeysRefuseWrites) {
  // Writes through the temporary Key returned by Create, into machine.reg.
  Key::Create(Root::LocalMachine, kAliases).WriteString("Ikony", "/usr/share/ikony");
  auto key = Key::OpenReadOnly(Root::LocalMachine, kAliases);
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(key->ReadOnly());
  EXPECT_EQ(key->ReadString("Ikony"), "/usr/share/ikony");
  EXPECT_THROW(key->WriteString("Ikony", "x"), RegistryError);
  EXPECT_THROW(key->WriteDword("N", 1), RegistryError);
  EXPECT_THROW(key->DeleteValue("Ikony"), RegistryError);
  EXPECT_EQ(key->ReadString("Ikony"), "/usr/share/ikony");
  EXPECT_FALSE(fs::exists(UserFile()));  // the machine store is a file of its own
}

// SubKeyNames lists only direct children, once each, in the spelling first stored: "b" from the
// third Create matches the existing "B".
TEST_F(Registry, SubKeysAndDeletion) {
  Key::Create(Root::CurrentUser, "\\Software\\A\\B").WriteString("x", "1");
  Key::Create(Root::CurrentUser, "\\Software\\A\\C\\D");
  Key::Create(Root::CurrentUser, "\\Software\\A\\b\\E");
  auto a = Key::Open(Root::CurrentUser, "\\Software\\A");
  ASSERT_TRUE(a.has_value());
  EXPECT_THAT(a->SubKeyNames(), ElementsAre("B", "C"));
  // Deletion matches case-insensitively and removes the whole subtree; a second deletion finds
  // nothing and returns false.
  EXPECT_TRUE(DeleteKey(Root::CurrentUser, "\\software\\a\\b"));
  EXPECT_FALSE(KeyExists(Root::CurrentUser, "\\Software\\A\\B\\E"));
  EXPECT_THAT(a->SubKeyNames(), ElementsAre("C"));
  EXPECT_FALSE(DeleteKey(Root::CurrentUser, "\\Software\\A\\B"));
  // A doubled backslash means an empty key name: Create throws, while Open only reports absence.
  EXPECT_THROW(Key::Create(Root::CurrentUser, "\\Software\\\\A"), RegistryError);
  EXPECT_FALSE(Key::Open(Root::CurrentUser, "\\Software\\\\A").has_value());
}

// Each case is a damaged user.reg paired with the line, counted from 1, where the error should be
// reported. Opening must throw with the file path and that line number, creating or deleting any
// key must throw too, and the file bytes must stay untouched.
TEST_F(Registry, MalformedFilesNameTheLineAndAreNeverRewritten) {
  struct Case {
    std::string content;
    int line;
  };
  const std::string nul_inside =
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"b";
  const Case cases[] = {
      {"REGEDIT5\n", 1},
      {nul_inside + std::string("\0c\"\n", 4), 3},
      {nul_inside + "\rc\"\n", 3},
      {"\n\nnothing here\n", 3},
      {"Windows Registry Editor Version 5.00\n\n\"a\"=\"b\"\n", 3},
      {"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"C:\\Data\"\n", 4},
      {"Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"b\n", 4},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=dword:xyz\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=dword:123456789\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\X]\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X\n", 2},
      {"Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\X]\n", 2},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=-\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"\"b\"\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=hex:0g\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=hex:01,\\\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\n\"a\"=\"b\" x\n", 3},
      {"Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\\\X]\n", 2},
  };
  // Each case overwrites the same file, so nothing from the previous case carries over.
  for (const Case& c : cases) {
    WriteAll(UserFile(), c.content);
    try {
      // Opening any key makes the whole file be parsed, so the error is raised even where the
      // damage lies outside key X.
      Key::Open(Root::CurrentUser, "\\X");
      ADD_FAILURE() << "accepted: " << c.content;
    } catch (const RegistryError& e) {
      EXPECT_THAT(e.what(), HasSubstr(UserFile().string())) << c.content;
      EXPECT_THAT(e.what(), HasSubstr("řádek " + std::to_string(c.line) + ":")) << c.content;
    }
    EXPECT_THROW(Key::Create(Root::CurrentUser, "\\Y"), RegistryError);
    EXPECT_THROW(DeleteKey(Root::CurrentUser, "\\X"), RegistryError);
    EXPECT_EQ(ReadAll(UserFile()), c.content);
  }
}

// The Key was made while the file was sound; each later call reads the file again, throws on the
// damage and never overwrites it.
TEST_F(Registry, WritesThroughAnOpenKeyLeaveADamagedFileAlone) {
  Key key = Key::Create(Root::CurrentUser, "\\X");
  const std::string damaged = "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\X]\nxx\n";
  WriteAll(UserFile(), damaged);
  EXPECT_THROW(key.WriteString("a", "b"), RegistryError);
  EXPECT_THROW(key.WriteDword("a", 1), RegistryError);
  EXPECT_THROW(key.DeleteValue("a"), RegistryError);
  EXPECT_THROW(key.ReadString("a"), RegistryError);
  EXPECT_EQ(ReadAll(UserFile()), damaged);
}

TEST_F(Registry, ReadsFilesOfTheWindowsTool) {
  // UTF-16LE with a byte-order mark and CRLF lines, a comment, an expandable string,
  // a binary value over continuation lines and a double word in hexadecimal form.
  const std::u16string text =
      u"Windows Registry Editor Version 5.00\r\n\r\n"
      u"; exported\r\n"
      u"[HKEY_CURRENT_USER\\Software\\MERSONA\\TERVAN\\7.0\\Aliases]\r\n"
      u"\"Pracovní\"=\"C:\\\\Tervan\\\\Pracovní\"\r\n"
      u"\"Cesta\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
      u"\"Data\"=hex:01,02,03,\\\r\n"
      u"  04,05\r\n"
      u"\"Číslo\"=hex(4):2a,00,00,00\r\n"
      u"@=\"\"\r\n";
  // Encodes by hand: the byte-order mark FF FE, then each UTF-16 code unit low byte first; every
  // character here fits in one unit.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  WriteAll(UserFile(), bytes);

  auto key = Key::Open(Root::CurrentUser, kAliases);
  ASSERT_TRUE(key.has_value());
  EXPECT_THAT(key->ValueNames(), ElementsAre("Pracovní", "Cesta", "Data", "Číslo", ""));
  EXPECT_EQ(key->ReadString("Pracovní"), "C:\\Tervan\\Pracovní");
  // The hex(2) bytes are UTF-16LE text with a terminating zero unit, and ReadString returns that
  // text unexpanded.
  EXPECT_EQ(key->ReadString("Cesta"), "%TEMP%");
  EXPECT_EQ(key->TypeOf("Cesta"), ValueType::ExpandString);
  // A plain hex value maps to Other and cannot be read as a string.
  EXPECT_EQ(key->TypeOf("Data"), ValueType::Other);
  EXPECT_THROW(key->ReadString("Data"), RegistryError);
  // hex(4) is a little-endian dword: 2a,00,00,00 is 0x2a, that is 42.
  EXPECT_EQ(key->ReadDword("Číslo"), 42u);
  EXPECT_EQ(key->ReadString(""), "");

  // A write keeps what this layer cannot read.
  key->WriteString("Ikony", "/ikony");
  // The rewritten file is single-byte text with LF line ends, since these substrings would not
  // match UTF-16; the continued binary value is joined onto one line and the hex(2) value stays in
  // hex form.
  EXPECT_THAT(ReadAll(UserFile()), HasSubstr("\"Data\"=hex:01,02,03,04,05\n"));
  EXPECT_THAT(ReadAll(UserFile()), HasSubstr("\"Cesta\"=hex(2):25,00,54,00,45,00,4d,00"));
  EXPECT_EQ(key->ReadString("Cesta"), "%TEMP%");
  EXPECT_EQ(key->TypeOf("Data"), ValueType::Other);
  EXPECT_EQ(key->ReadString("Pracovní"), "C:\\Tervan\\Pracovní");
}

// Two processes write different values into one key at the same time while a third
// reads: no value is lost and no reader ever sees a half-written file.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  // Each writer stores kValues strings and kValues dwords, so the key should end with 4 × 120 =
  // 480 values.
  constexpr int kValues = 120;
  Key::Create(Root::CurrentUser, kAliases);
  // Returns the child's pid in the parent, or fork's -1 on failure; the child never returns from
  // the lambda.
  auto writer = [](char prefix) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int status = 0;
    try {
      Key key = Key::Create(Root::CurrentUser, kAliases);
      for (int i = 0; i < kValues; ++i) {
        // The prefixes A, NA, B and NB keep every name distinct between the two writers, so any
        // missing name means a lost write.
        key.WriteString(std::string(1, prefix) + std::to_string(i), "hodnota " + std::to_string(i));
        key.WriteDword(std::string("N") + prefix + std::to_string(i), static_cast<unsigned>(i));
      }
    } catch (...) {
      status = 1;
    }
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent, so the copied gtest state has no effect; a nonzero status reports an exception.
    _exit(status);
  };
  pid_t a = writer('A');
  pid_t b = writer('B');
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);

  // Polls both children without blocking and reads the key between polls; a reaped child's pid is
  // set to -1 so it is not waited on again.
  int reads = 0;
  bool read_failed = false;
  for (;;) {
    int status;
    bool a_done = a > 0 && waitpid(a, &status, WNOHANG) == a;
    if (a_done) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      a = -1;
    }
    bool b_done = b > 0 && waitpid(b, &status, WNOHANG) == b;
    if (b_done) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      b = -1;
    }
    if (a <= 0 && b <= 0) break;
    // A RegistryError here means the reader saw a partly written file.
    try {
      auto key = Key::Open(Root::CurrentUser, kAliases);
      if (key) key->ValueNames();
      ++reads;
    } catch (const RegistryError&) {
      read_failed = true;
    }
  }
  EXPECT_FALSE(read_failed);
  EXPECT_GT(reads, 0);

  auto key = Key::Open(Root::CurrentUser, kAliases);
  ASSERT_TRUE(key.has_value());
  // Exactly the 480 written values: none lost and none duplicated.
  EXPECT_EQ(key->ValueNames().size(), 4u * kValues);
  for (int i = 0; i < kValues; ++i) {
    for (char p : {'A', 'B'}) {
      EXPECT_EQ(key->ReadString(std::string(1, p) + std::to_string(i)),
                "hodnota " + std::to_string(i));
      EXPECT_EQ(key->ReadDword(std::string("N") + p + std::to_string(i)),
                static_cast<unsigned>(i));
    }
  }
}

}  // namespace
}  // namespace evidor::registry
