/*
 * Maps each playback state to its script string and its log case name, and parses a script string
 * back to a state. Lookups by state index kStateNames with the enum's underlying value, while
 * parsing scans all eight rows in order.
 */
#include "TarselAVFoundation/PlaybackState.h"

#include <array>
#include <utility>

namespace tarsel {
namespace {

struct StateNames {
  PlaybackState state;
  std::string_view string;
  std::string_view caseName;
};

// Rows must stay in PlaybackState's declaration order: namesOf(idle) reads index 2, which has to
// be the idle row.
constexpr std::array<StateNames, 8> kStateNames{{
    {PlaybackState::buffering, "BUFFERING", "buffering"},
    {PlaybackState::ended, "ENDED", "ended"},
    {PlaybackState::idle, "IDLE", "idle"},
    {PlaybackState::paused, "PAUSED", "paused"},
    {PlaybackState::playing, "PLAYING", "playing"},
    {PlaybackState::prepared, "PREPARED", "prepared"},
    {PlaybackState::preparing, "PREPARING", "preparing"},
    {PlaybackState::seeking, "SEEKING", "seeking"},
}};

const StateNames& namesOf(PlaybackState state) { return kStateNames[static_cast<size_t>(state)]; }

}  // namespace

std::string_view playbackStateString(PlaybackState state) { return namesOf(state).string; }

std::optional<PlaybackState> playbackStateFromString(std::string_view text) {
  for (const auto& names : kStateNames) {
    if (names.string == text) return names.state;
  }
  return std::nullopt;
}

std::string_view caseName(PlaybackState state) { return namesOf(state).caseName; }

}  // namespace tarsel
