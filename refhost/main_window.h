#pragma once
// The host's main window: class "TTervanMainForm", title "Tervan 7 - <active map>",
// owned by the hidden application window. It shows the map page (map_page.h) in a
// web-browser control and carries out the page's links: the module's commands, picking,
// identifying, the layer list, zooming and panning. Shown maximized, it fills the
// browser tab and follows its size; closing it ends the program (closed()).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/desk/form.h"
#include "platform/desk/web_browser.h"
#include "refhost/host_model.h"
#include "refhost/map_scene.h"
#include "refhost/plugin_host.h"

namespace evidor::refhost {

class MainWindow {
 public:
  // `page_dir` receives the page file and the menu pictures; it must exist.
  MainWindow(Ref<App> app, std::filesystem::path page_dir);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The module whose commands the menu offers (none: a menu without them).
  void SetPlugin(PluginHost* plugin, std::vector<MenuItem> menu);
  // Shows the window on the current desk.
  void Show();
  // Writes the page again and shows it when the view changed since the last drawing
  // (or always with force).
  void Redraw(bool force = false);
  // While a module's command runs, the changes it makes are drawn when the desk is
  // about to show the window (desk::Form::on_paint), not at every step.
  void DrawPutOff();
  // Carries out a link of the page ("zoom;in", "obj;0;3" …). Unknown links change
  // nothing; a failing action shows its message in the status line.
  void HandleLink(const std::string& link);
  // While maximized the window takes the whole screen (the tab) of the current desk;
  // call it when the screen may have changed. True when the window changed.
  bool FollowScreen();
  // The user closed the window: the program ends.
  bool closed() const { return closed_; }

  desk::Form& form() { return *form_; }
  desk::Form& application_window() { return *app_window_; }
  const std::string& status() const { return status_; }
  const std::filesystem::path& page_file() const { return page_file_; }
  const std::vector<MenuItem>& menu() const { return menu_; }
  // Pages written so far.
  std::uint64_t drawings() const { return drawings_; }

 private:
  void Act(const std::string& link);
  void UpdateCaption();
  void WritePage();

  Ref<App> app_;
  std::filesystem::path page_dir_;
  std::filesystem::path page_file_;
  std::unique_ptr<desk::Form> app_window_;
  std::unique_ptr<desk::Form> form_;
  desk::WebBrowser* browser_ = nullptr;
  PluginHost* plugin_ = nullptr;
  std::vector<MenuItem> menu_;
  std::vector<std::pair<std::string, std::string>> pictures_;
  std::string status_;
  std::uint64_t drawn_serial_ = 0;
  std::uint64_t drawings_ = 0;
  MapScene scene_;
  bool navigating_ = false;
  bool module_running_ = false;  // a command of the module runs
  bool put_off_ = false;  // a change made by the module waits for the desk's showing
  bool closed_ = false;
  bool identify_tool_ = false;
  std::optional<std::pair<std::size_t, std::size_t>> identified_;
  // The window's normal placement while it is maximized.
  int normal_[4] = {8, 8, 1000, 700};
};

}  // namespace evidor::refhost
