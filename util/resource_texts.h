#pragma once
// Czech resource texts of the shared utilities: message captions, button captions and
// the messages these helpers show or compare with. Kept in one place so the wording is
// the same wherever a text is shown or tested.
#include <string_view>

namespace evidor::res {

// Message dialog captions, by kind.
inline constexpr std::string_view kCaptionWarning = "Upozornění";
inline constexpr std::string_view kCaptionError = "Chyba";
inline constexpr std::string_view kCaptionInformation = "Informace";
inline constexpr std::string_view kCaptionConfirmation = "Potvrzení";

// Message dialog button captions ("&" marks the access key).
inline constexpr std::string_view kButtonYes = "&Ano";
inline constexpr std::string_view kButtonNo = "&Ne";
inline constexpr std::string_view kButtonOK = "OK";
inline constexpr std::string_view kButtonCancel = "Storno";
inline constexpr std::string_view kButtonAbort = "&Přerušit";
inline constexpr std::string_view kButtonRetry = "&Znovu";
inline constexpr std::string_view kButtonIgnore = "&Ignorovat";
inline constexpr std::string_view kButtonAll = "&Všechno";
inline constexpr std::string_view kButtonNoToAll = "Ne &všem";
inline constexpr std::string_view kButtonYesToAll = "Ano &všem";
inline constexpr std::string_view kButtonHelp = "Nápo&věda";

// The map found nothing: the only information message that beeps.
inline constexpr std::string_view kNoPointFound = "Žádný bod nebyl nalezen";
// Asked when Escape interrupts a long loop.
inline constexpr std::string_view kAskAbortOperation = "Chcete přerušit operaci?";

}  // namespace evidor::res
