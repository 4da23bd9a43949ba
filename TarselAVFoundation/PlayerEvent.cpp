/*
 * Gives each player event its log case name; kNames must stay in PlayerEvent's declaration order,
 * since the event's value indexes it.
 */
#include "TarselAVFoundation/PlayerEvent.h"

#include <array>

namespace tarsel {

std::string_view caseName(PlayerEvent event) {
  static constexpr std::array<std::string_view, 7> kNames{"buffering", "ended",     "pause", "play",
                                                          "prepared",  "preparing", "seek"};
  return kNames[static_cast<size_t>(event)];
}

}  // namespace tarsel
