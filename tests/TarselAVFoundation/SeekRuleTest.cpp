/*
 * Tests two seek helpers. seekTargetSeconds clamps a requested time into the item's playable
 * range. inputAfterSeek picks the player event to feed once a seek completes, from the event saved
 * before the seek and the one the player now reports, if any.
 */
#include "TarselAVFoundation/SeekRule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tarsel;

TEST(SeekRuleTest, TargetStaysInsideTheItem) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double duration;
    double requested;
    double target;
  };
  // For a positive duration the target is clamped to duration minus one, then raised to 0: 500 in
  // 120 s gives 119, and 0.4 in 0.4 s gives max(0, -0.6) = 0. Zero and NaN durations have no known
  // end, so only negatives are raised.
  const std::vector<Case> cases{
      {120, 30, 30},   {120, 120, 119}, {120, 500, 119}, {120, -5, 0},
      {0.4, 0.4, 0},   // under one second long: never a negative target
      {0.4, 9, 0},     {1.0, 1.0, 0},   {0, 7, 7},       // zero duration is not a known end
      {kNaN, 3600, 3600},  {kNaN, -1, 0},               // live: used as is, negatives raised
  };
  for (const auto& c : cases) {
    EXPECT_EQ(seekTargetSeconds(c.duration, c.requested), c.target) << c.duration << " " << c.requested;
  }
}

TEST(SeekRuleTest, CompletionFollowsThePlayerWhenTheSavedInputNoLongerHolds) {
  struct Case {
    PlayerEvent saved;
    std::optional<PlayerEvent> player;
    std::optional<PlayerEvent> fed;
  };
  // Saved play, pause and buffering are fed back unchanged. Saved prepared or ended yields the
  // player's current event, or nothing when the player reports none.
  const std::vector<Case> cases{
      {PlayerEvent::play, PlayerEvent::pause, PlayerEvent::play},
      {PlayerEvent::pause, PlayerEvent::play, PlayerEvent::pause},
      {PlayerEvent::buffering, std::nullopt, PlayerEvent::buffering},
      {PlayerEvent::prepared, PlayerEvent::play, PlayerEvent::play},
      {PlayerEvent::prepared, std::nullopt, std::nullopt},
      {PlayerEvent::ended, PlayerEvent::pause, PlayerEvent::pause},
      {PlayerEvent::ended, PlayerEvent::buffering, PlayerEvent::buffering},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inputAfterSeek(c.saved, c.player), c.fed) << caseName(c.saved);
  }
}
