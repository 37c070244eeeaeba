// The registry on Windows is the system's: each test works under a key of its own in
// HKEY_CURRENT_USER and removes it afterwards.
#include "platform/registry/registry.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace evidor::registry {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Each test works under Software\Evidor\Tests\<pid>-<test name> in HKEY_CURRENT_USER, so parallel
// processes and tests never share keys; SetUp first deletes whatever a crashed earlier run left,
// and DeleteKey returning false for a missing key keeps that harmless.
class WindowsRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = "\\Software\\Evidor\\Tests\\" + std::to_string(GetCurrentProcessId()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    DeleteKey(Root::CurrentUser, base_);
  }
  void TearDown() override { DeleteKey(Root::CurrentUser, base_); }
  // Joins a path below the test's own key; below may itself span several levels.
  std::string Path(const std::string& below) const { return base_ + "\\" + below; }

  std::string base_;
};

TEST_F(WindowsRegistry, MissingKeysAndValuesAreNoError) {
  EXPECT_FALSE(KeyExists(Root::CurrentUser, Path("Nic")));
  EXPECT_FALSE(Key::Open(Root::CurrentUser, Path("Nic")).has_value());
  Key key = Key::Create(Root::CurrentUser, Path("Aliases"));
  EXPECT_EQ(key.ReadString("Evidor"), std::nullopt);
  EXPECT_EQ(key.ReadDword("MinZoom"), std::nullopt);
  EXPECT_FALSE(key.DeleteValue("Evidor"));
  EXPECT_FALSE(DeleteKey(Root::CurrentUser, Path("Nic")));
}

TEST_F(WindowsRegistry, CzechNamesStringsAndDoubleWordsRoundTrip) {
  // Creating a nested key makes its parent as well.
  Key key = Key::Create(Root::CurrentUser, Path("Nastavení\\Okna"));
  EXPECT_TRUE(KeyExists(Root::CurrentUser, Path("Nastavení")));
  key.WriteString("Složka", "C:\\Evidence\\Dopravní značení");
  key.WriteString("", "výchozí");
  key.WriteDword("ZoneZoom", 10);
  key.WriteInteger("Posun", -5);

  auto again = Key::Open(Root::CurrentUser, Path("nastavení\\okna"));  // any letter case
  ASSERT_TRUE(again.has_value());
  // Value names also match in any case, here for a non-ASCII letter.
  EXPECT_EQ(again->ReadString("složka"), "C:\\Evidence\\Dopravní značení");
  EXPECT_EQ(again->ReadString(""), "výchozí");
  EXPECT_EQ(again->ReadDword("zonezoom"), 10U);
  EXPECT_EQ(again->ReadInteger("Posun"), -5);
  EXPECT_EQ(again->TypeOf("ZoneZoom"), ValueType::DWord);
  // Unordered because the enumeration order is the system's.
  EXPECT_THAT(again->ValueNames(), UnorderedElementsAre("Složka", "", "ZoneZoom", "Posun"));
}

TEST_F(WindowsRegistry, WrongTypeIsAnError) {
  Key key = Key::Create(Root::CurrentUser, Path("Settings"));
  key.WriteDword("MinZoom", 5000);
  key.WriteString("Text", "5000");
  EXPECT_THROW(key.ReadString("MinZoom"), RegistryError);
  EXPECT_THROW(key.ReadDword("Text"), RegistryError);
}

TEST_F(WindowsRegistry, ReadOnlyKeysRefuseWrites) {
  Key::Create(Root::CurrentUser, Path("Aliases")).WriteString("Evidor", "C:\\Data");
  auto key = Key::OpenReadOnly(Root::CurrentUser, Path("Aliases"));
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->ReadString("Evidor"), "C:\\Data");
  EXPECT_THROW(key->WriteString("Evidor", "D:\\"), RegistryError);
  EXPECT_THROW(key->DeleteValue("Evidor"), RegistryError);
  EXPECT_EQ(key->ReadString("Evidor"), "C:\\Data");
}

TEST_F(WindowsRegistry, SubKeysAndDeletion) {
  Key::Create(Root::CurrentUser, Path("A\\X"));
  Key::Create(Root::CurrentUser, Path("A\\Y\\Z"));
  Key a = *Key::Open(Root::CurrentUser, Path("A"));
  EXPECT_THAT(a.SubKeyNames(), UnorderedElementsAre("X", "Y"));
  a.WriteString("v", "1");
  // Deletion finds "v" under the name "V".
  EXPECT_TRUE(a.DeleteValue("V"));
  EXPECT_THAT(a.ValueNames(), ElementsAre());
  // Removes Y together with its child Z.
  EXPECT_TRUE(DeleteKey(Root::CurrentUser, Path("A\\Y")));
  EXPECT_FALSE(KeyExists(Root::CurrentUser, Path("A\\Y\\Z")));
  EXPECT_THAT(a.SubKeyNames(), ElementsAre("X"));
  // "\" normalises to the root itself, which cannot be deleted.
  EXPECT_THROW(DeleteKey(Root::CurrentUser, "\\"), RegistryError);
  // A doubled backslash is an empty key name and is refused before the system is called.
  EXPECT_THROW(Key::Create(Root::CurrentUser, Path("A\\\\B")), RegistryError);
}

}  // namespace
}  // namespace evidor::registry
