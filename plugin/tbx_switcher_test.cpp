/*
 * Tests the theme switcher: the registered names with Default current, and that only exact
 * registered names switch and notify. Also tests that a removed listener hears nothing and that
 * the exported SetTheme changes the module-wide switcher.
 */
#include "plugin/tbx_switcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plugin/plugin_api.h"

namespace evidor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ThemeSwitcherTest, EighteenThemesWithDefaultCurrent) {
  TTBXSwitcher s;
  EXPECT_THAT(s.Themes(),
              ElementsAre("Default", "OfficeXP", "Office11XP", "Office11Adaptive", "OfficeC",
                          "OfficeK", "NexosX", "Nexos2", "NewOffice", "NewOfficeAdaptive",
                          "SentimoX", "Xito", "Athen", "Tristan", "Tristan2", "Monai",
                          "MonaiXP", "Zezio"));
  EXPECT_EQ(s.Theme(), "Default");
}

TEST(ThemeSwitcherTest, OnlyRegisteredNamesSwitchAndNotify) {
  TTBXSwitcher s;
  std::vector<std::string> told;
  const auto ticket = s.AddListener([&](const std::string& t) { told.push_back(t); });
  // Each name misses a registered one: unknown, empty, in the wrong case, or with a trailing
  // space.
  for (const char* name : {"Nic", "", "office11xp", "Default "}) {
    s.SetTheme(name);
    EXPECT_EQ(s.Theme(), "Default") << name;
  }
  EXPECT_THAT(told, IsEmpty());
  s.SetTheme("Office11XP");
  s.SetTheme("Zezio");
  EXPECT_EQ(s.Theme(), "Zezio");
  EXPECT_THAT(told, ElementsAre("Office11XP", "Zezio"));
  s.RemoveListener(ticket);
  s.SetTheme("Athen");
  // Athen became current, but the removed listener was not told.
  EXPECT_EQ(told.size(), 2U);
}

TEST(ThemeSwitcherTest, ExportSwitchesTheModuleTheme) {
  // The module-wide switcher is shared across tests and starts at Default.
  EXPECT_EQ(ThemeSwitcher().Theme(), "Default");  // as loaded
  SetTheme("Tristan2");
  EXPECT_EQ(ThemeSwitcher().Theme(), "Tristan2");
  // Tristan3 is not registered, so the theme stays Tristan2.
  SetTheme("Tristan3");
  EXPECT_EQ(ThemeSwitcher().Theme(), "Tristan2");
  // Restores Default for anything that later expects the loaded state.
  SetTheme("Default");
}

}  // namespace
}  // namespace evidor
