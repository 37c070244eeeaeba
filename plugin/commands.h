#pragma once
// The module's three commands, registered in this order (indexes 0, 1, 2).
#include "plugin/plugin.h"

namespace evidor {

// The settings command: "Evidory|Nastavení".
class TEvidorSetCmd : public TPluginCmd {
 public:
  static constexpr const char* kClassName = "TEvidorSetCmd";
  static bool GetMenuItem(TPluginMenuRecord& record);
  bool Execute(std::intptr_t Param) override;
};

// The separator line of the "Evidory" submenu; it cannot be executed.
class TSeparator : public TPluginCmd {
 public:
  static constexpr const char* kClassName = "TSeparator";
  static bool GetMenuItem(TPluginMenuRecord& record);
};

// The viewer command: "Evidory|Evidor...", Param is the host's IMapView.
class TEvidorCmd : public TPluginCmd {
 public:
  static constexpr const char* kClassName = "TEvidorCmd";
  static bool GetMenuItem(TPluginMenuRecord& record);
  bool Execute(std::intptr_t Param) override;
};

}  // namespace evidor
