#pragma once
// The theme switcher: the registry of named themes the module's menus and toolbars
// draw with, and the current one. Windows that draw themed parts subscribe and are
// told when the theme changes.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace evidor {

class TTBXSwitcher {
 public:
  using Listener = std::function<void(const std::string& theme)>;

  // Registers the module's eighteen themes; "Default" is current.
  TTBXSwitcher();

  // Makes a registered theme current and notifies every listener; a name that is not
  // registered changes nothing. Names compare exactly.
  void SetTheme(const std::string& name);
  const std::string& Theme() const { return current_; }
  const std::vector<std::string>& Themes() const { return themes_; }
  bool IsRegistered(const std::string& name) const;

  // Returns a ticket for RemoveListener.
  std::size_t AddListener(Listener listener);
  void RemoveListener(std::size_t ticket);

 private:
  std::vector<std::string> themes_;
  std::string current_;
  std::vector<std::pair<std::size_t, Listener>> listeners_;
  std::size_t next_ticket_ = 1;
};

// The module-wide switcher: from load until unload.
TTBXSwitcher& ThemeSwitcher();

}  // namespace evidor
