/*
 * Keeps the fixed list of theme names and the current one, and calls each subscribed listener with
 * the new name when a registered theme is set. Listeners are stored with increasing tickets so
 * that one can be removed by its ticket. An unknown name changes nothing and notifies no one.
 */
#include "plugin/tbx_switcher.h"

#include <algorithm>

namespace evidor {

TTBXSwitcher::TTBXSwitcher()
    : themes_{"Default",  "OfficeXP",          "Office11XP", "Office11Adaptive",
              "OfficeC",  "OfficeK",           "NexosX",     "Nexos2",
              "NewOffice", "NewOfficeAdaptive", "SentimoX",   "Xito",
              "Athen",    "Tristan",           "Tristan2",   "Monai",
              "MonaiXP",  "Zezio"},
      current_("Default") {}

bool TTBXSwitcher::IsRegistered(const std::string& name) const {
  // Exact, case-sensitive comparison, so "office11xp" or "Default " is not registered.
  return std::find(themes_.begin(), themes_.end(), name) != themes_.end();
}

void TTBXSwitcher::SetTheme(const std::string& name) {
  if (!IsRegistered(name)) return;
  current_ = name;
  // A listener may unsubscribe while being told; work on a copy.
  const auto listeners = listeners_;
  for (const auto& entry : listeners) entry.second(current_);
}

std::size_t TTBXSwitcher::AddListener(Listener listener) {
  // Tickets start at 1 and only increase, so none is reused after a removal.
  const std::size_t ticket = next_ticket_++;
  listeners_.emplace_back(ticket, std::move(listener));
  return ticket;
}

void TTBXSwitcher::RemoveListener(std::size_t ticket) {
  // Removes every entry with that ticket; an unknown ticket removes nothing.
  std::erase_if(listeners_, [ticket](const auto& entry) { return entry.first == ticket; });
}

}  // namespace evidor
