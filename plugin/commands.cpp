/*
 * Fills the host's menu records for the module's commands and runs the two that can be executed.
 * Each GetMenuItem writes whole fixed-size fields through SetField. Execute needs HostApp, which
 * InitializePlugin sets, and raises an Error without it.
 */
#include "plugin/commands.h"

#include <cstring>

#include "platform/error.h"
#include "platform/text/text.h"
#include "plugin/host_binding.h"
#include "plugin/plugin.h"
#include "settings/evidor_set_dlg.h"
#include "viewer/evidor_cmd.h"

namespace evidor {

namespace {

// Writes a whole field: the text in windows-1250, the rest of the field zero bytes.
template <std::size_t N>
void SetField(char (&field)[N], const char* utf8) {
  const std::string bytes = text::Utf8ToCp1250(utf8);
  // The text must leave room for at least one zero byte, so N - 1 bytes is the longest allowed.
  if (bytes.size() >= N) throw Error("Text položky nabídky je příliš dlouhý");
  char block[N] = {};
  std::memcpy(block, bytes.data(), bytes.size());
  // Copying all N bytes also overwrites whatever the host's memory held after the text.
  std::memcpy(field, block, N);
}

}  // namespace

bool TEvidorSetCmd::GetMenuItem(TPluginMenuRecord& record) {
  record.Kind = 1;
  SetField(record.MenuPath, "Evidory|Nastavení");
  SetField(record.Group, "MODULY");
  return true;
}

bool TEvidorSetCmd::Execute(std::intptr_t) {
  // HostApp is empty before InitializePlugin and after InitializePlugin(nullptr).
  if (!HostApp) throw Error("Modul není připojen k hostitelské aplikaci");
  return ExecuteSettingsCommand(HostApp.get(), HostAppHandle);
}

bool TSeparator::GetMenuItem(TPluginMenuRecord& record) {
  record.Kind = 0;
  SetField(record.MenuPath, "Evidory|-");
  return true;
}

bool TEvidorCmd::GetMenuItem(TPluginMenuRecord& record) {
  record.Kind = 1;
  SetField(record.MenuPath, "Evidory|Evidor...");
  SetField(record.SecondaryText, "Evidor...|");
  SetField(record.Group, "MODULY");
  SetField(record.BitmapName, "EVIDOR");
  return true;
}

bool TEvidorCmd::Execute(std::intptr_t Param) {
  // A Param of 0 arrives as a null view and raises the error below.
  auto* view = reinterpret_cast<IMapView*>(Param);
  if (view == nullptr || !HostApp) throw Error("Chybí okno mapy hostitelské aplikace");
  return RunViewerCommand(*HostApp, *view);
}

}  // namespace evidor
