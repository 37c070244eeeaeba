#pragma once
// What a host sees of the module: the exported functions of Evidor.so (C linkage,
// looked up with dlsym) or Evidor.dll (__stdcall, names without decoration, looked up
// with GetProcAddress), the menu record they fill, the message codes and the module's
// resources. A host includes this header and nothing else of plugin/.
//
// Texts crossing these functions are NUL-terminated windows-1250 texts.
// Index and Msg are 32-bit; only their low 16 bits choose the command and the message.
// Param carries pointers (the menu record, the host's map view) and is pointer-sized.
#include <cstddef>
#include <cstdint>

#include "host/unknown.h"

#if defined(_WIN32)
#define EVIDOR_EXPORT __declspec(dllexport)
#define EVIDOR_CALL __stdcall
#else
#define EVIDOR_EXPORT __attribute__((visibility("default")))
#define EVIDOR_CALL
#endif

namespace evidor {

// Message codes of MessageProc.
enum : std::uint32_t {
  kMsgGetMenuItem = 10,  // Param: TPluginMenuRecord*
  kMsgExecute = 20,      // Param: the command's argument (viewer: the host's IMapView*)
  kMsgExecuteArgs = 21,  // Buffer: comma-separated arguments
  kMsgState = 30,
  kMsgQueryValue40 = 40,
  kMsgQueryValue50 = 50,
  kMsgNotify60 = 60,
  kMsgNotify70 = 70,
  kMsgQueryFlag80 = 80,  // only for a command already created
  kMsgNotify90 = 90,     // only for a command already created
  kMsgGetText100 = 100,  // Buffer receives a text
  kMsgSetText200 = 200,  // Buffer holds a text
  kMsgGetText300 = 300,  // Buffer receives a text
};

// The menu record a command fills for message 10: 580 bytes, little-endian, texts
// NUL-terminated windows-1250 padded with zero bytes to their field's size.
struct TPluginMenuRecord {
  std::int32_t Kind;         // 0 separator, 1 command
  std::uint8_t Flag;         // left 0 by the module
  char MenuPath[256];        // "submenu|item"; the item "-" is a separator line
  char SecondaryText[256];   // same bar-separated form
  char Group[31];            // group of the command
  char BitmapName[31];       // resource name of the command's picture, "" for none
  std::uint8_t Padding;      // zero
};
static_assert(sizeof(TPluginMenuRecord) == 580);
static_assert(offsetof(TPluginMenuRecord, Flag) == 4);
static_assert(offsetof(TPluginMenuRecord, MenuPath) == 5);
static_assert(offsetof(TPluginMenuRecord, SecondaryText) == 261);
static_assert(offsetof(TPluginMenuRecord, Group) == 517);
static_assert(offsetof(TPluginMenuRecord, BitmapName) == 548);
static_assert(offsetof(TPluginMenuRecord, Padding) == 579);

// Resource type of pictures: a complete BMP file (file header included), ready to be
// written out or served as image/bmp. (In Evidor.dll the picture is also a Windows
// bitmap resource of the same name, for LoadBitmap.) The menu picture "EVIDOR" is 16 x 16 pixels with
// 16 colours; its background is the colour of the bottom-left pixel (fuchsia), which a
// host draws transparent.
inline constexpr const char* kResourceBitmap = "BITMAP";

}  // namespace evidor

extern "C" {

// App: the host's application object (must offer IApp), or none. Raises evidor::Error
// when the object does not offer IApp.
EVIDOR_EXPORT void EVIDOR_CALL InitializePlugin(evidor::IUnknown* App);
EVIDOR_EXPORT std::int32_t EVIDOR_CALL GetCommandCount();
// Writes the name with its NUL; names are a few dozen characters. Raises
// evidor::Error for an index out of range.
EVIDOR_EXPORT void EVIDOR_CALL GetCommandName(std::int32_t Index, char* Buffer);
// -1 when no command has that name (letter case of A-Z ignored).
EVIDOR_EXPORT std::int32_t EVIDOR_CALL GetCommandIndex(const char* Name);
// Never raises: a failure is shown through the application's error handler and
// gives 0.
EVIDOR_EXPORT std::int32_t EVIDOR_CALL MessageProc(std::uint32_t Index, std::uint32_t Msg,
                                       std::intptr_t Param, char* Buffer);
// The host's last call but SetTheme.
EVIDOR_EXPORT void EVIDOR_CALL FinalizePlugin();
EVIDOR_EXPORT void EVIDOR_CALL SetTheme(const char* Theme);

// The module's resources by type and name (both compared ignoring the case of A-Z),
// as the host looks up the picture a menu record names: FindPluginResource("BITMAP",
// "EVIDOR", &size). Returns the data, valid while the library stays loaded, and its
// size; none (and size 0) when there is no such resource.
EVIDOR_EXPORT const unsigned char* EVIDOR_CALL FindPluginResource(const char* Type,
                                                                  const char* Name,
                                                                  std::uint32_t* Size);

}  // extern "C"

namespace evidor {

// Types of the exports as a host gets them from dlsym.
using InitializePluginFn = void (EVIDOR_CALL*)(IUnknown*);
using GetCommandCountFn = std::int32_t (EVIDOR_CALL*)();
using GetCommandNameFn = void (EVIDOR_CALL*)(std::int32_t, char*);
using GetCommandIndexFn = std::int32_t (EVIDOR_CALL*)(const char*);
using MessageProcFn = std::int32_t (EVIDOR_CALL*)(std::uint32_t, std::uint32_t,
                                                  std::intptr_t, char*);
using FinalizePluginFn = void (EVIDOR_CALL*)();
using SetThemeFn = void (EVIDOR_CALL*)(const char*);
using FindPluginResourceFn = const unsigned char* (EVIDOR_CALL*)(const char*, const char*,
                                                      std::uint32_t*);

}  // namespace evidor
