/*
 * These tests check PlaybackStateMachine through a RecordingListener that stores every state it is
 * told, in order, under a mutex. The expected contract is that updates before
 * initializeWithListener change nothing and log one system line, that initializing reports idle,
 * and that each later update prints one standard output line but notifies the listener only on a
 * real change allowed by the transition table. pathTo supplies event sequences that drive a fresh
 * machine to any state, so the table test can start from each state. Other tests cover weak
 * listener ownership, silent reset, re-entrant updates, concurrent ordering and exact string
 * conversion.
 */
#include "TarselAVFoundation/PlaybackStateMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LogCapture.h"

using namespace tarsel;
using test_support::LogCapture;
using E = PlayerEvent;
using S = PlaybackState;

namespace {

// The listener must tolerate calls from several threads at once, because the concurrent test
// drives one machine from four threads.
class RecordingListener : public PlaybackStateListener {
 public:
  // The reaction is copied under the lock but run after the lock is released. A reaction that
  // calls machine.update re-enters this method, and std::mutex is not recursive, so running it
  // while locked would deadlock.
  void onPlaybackStateChanged(PlaybackState state) override {
    std::function<void(PlaybackState)> reaction;
    {
      std::lock_guard lock(mutex_);
      states_.push_back(state);
      reaction = reaction_;
    }
    if (reaction) reaction(state);
  }
  // Returns a copy, so callers can inspect the list while other threads keep appending.
  std::vector<PlaybackState> states() const {
    std::lock_guard lock(mutex_);
    return states_;
  }
  void setReaction(std::function<void(PlaybackState)> reaction) {
    std::lock_guard lock(mutex_);
    reaction_ = std::move(reaction);
  }

 private:
  // Declared mutable so the const states() accessor can still lock it.
  mutable std::mutex mutex_;
  std::vector<PlaybackState> states_;
  std::function<void(PlaybackState)> reaction_;
};

// The order matches the table's columns and is indexed by modulo in the concurrent test, so
// reordering it breaks both tests.
const std::vector<PlayerEvent> kAllEvents{E::buffering, E::ended, E::pause, E::play, E::prepared, E::preparing, E::seek};

// Inputs that lead a fresh, initialised machine from idle to each state.
std::vector<PlayerEvent> pathTo(PlaybackState state) {
  // Each case follows only transitions that the table below accepts.
  switch (state) {
    case S::idle: return {};
    case S::preparing: return {E::preparing};
    case S::prepared: return {E::preparing, E::prepared};
    case S::playing: return {E::preparing, E::prepared, E::play};
    case S::paused: return {E::preparing, E::prepared, E::pause};
    case S::buffering: return {E::preparing, E::prepared, E::buffering};
    case S::seeking: return {E::preparing, E::prepared, E::seek};
    // ended is reached through playing because the table gives prepared no ended transition.
    case S::ended: return {E::preparing, E::prepared, E::play, E::ended};
  }
  // Reached only if state holds a value that none of the listed cases covers.
  return {};
}

}  // namespace

// With no listener the update is refused: the state stays idle, only the system log gets a line,
// and nothing is printed.
TEST(PlaybackStateMachineTest, UpdateWithoutListenerLogsAndChangesNothing) {
  LogCapture capture;
  PlaybackStateMachine machine;
  machine.update(E::preparing);
  EXPECT_EQ(machine.state(), S::idle);
  EXPECT_EQ(capture.systemLines(), (std::vector<std::string>{"Must first call initializeWithListener"}));
  EXPECT_TRUE(capture.printedLines().empty());
}

TEST(PlaybackStateMachineTest, SequencesReportOnlyRealChanges) {
  struct Case {
    std::vector<PlayerEvent> events;
    std::vector<PlaybackState> reported;  // after the initial idle
    PlaybackState finalState;
  };
  // Repeated events report once; for example, play, play, pause, pause after prepared yields
  // playing and paused, four reports in all. The first case shows that every event except
  // preparing is ignored from idle.
  const std::vector<Case> cases{
      {{E::play, E::pause, E::seek, E::ended, E::prepared, E::buffering}, {}, S::idle},
      {{E::preparing, E::play}, {S::preparing}, S::preparing},
      {{E::preparing, E::prepared, E::play}, {S::preparing, S::prepared, S::playing}, S::playing},
      {{E::preparing, E::prepared, E::play, E::play, E::pause, E::pause}, {S::preparing, S::prepared, S::playing, S::paused}, S::paused},
      {{E::preparing, E::prepared, E::seek, E::seek, E::ended}, {S::preparing, S::prepared, S::seeking, S::ended}, S::ended},
      {{E::preparing, E::prepared, E::play, E::ended, E::seek, E::play}, {S::preparing, S::prepared, S::playing, S::ended, S::seeking, S::playing}, S::playing},
      {{E::preparing, E::prepared, E::play, E::ended, E::preparing, E::prepared}, {S::preparing, S::prepared, S::playing, S::ended, S::preparing, S::prepared}, S::prepared},
      {{E::preparing, E::prepared, E::buffering, E::buffering, E::play}, {S::preparing, S::prepared, S::buffering, S::playing}, S::playing},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    // A fresh listener and machine per case keep reports from leaking between cases.
    auto listener = std::make_shared<RecordingListener>();
    PlaybackStateMachine machine;
    machine.initializeWithListener(listener);
    for (PlayerEvent event : cases[i].events) machine.update(event);
    // Expected reports start with idle, which initializeWithListener reports before any update.
    std::vector<PlaybackState> expected{S::idle};
    expected.insert(expected.end(), cases[i].reported.begin(), cases[i].reported.end());
    EXPECT_EQ(listener->states(), expected);
    EXPECT_EQ(machine.state(), cases[i].finalState);
  }
}

TEST(PlaybackStateMachineTest, EveryStateAnswersEveryEventAsTheTableSays) {
  // An empty optional marks an event that the given state ignores.
  constexpr std::optional<PlaybackState> no;
  // Per state, the answer to buffering, ended, pause, play, prepared, preparing, seek.
  const std::vector<std::pair<PlaybackState, std::vector<std::optional<PlaybackState>>>> table{
      {S::buffering, {no, no, S::paused, S::playing, no, no, S::seeking}},
      {S::ended, {no, no, no, no, no, S::preparing, S::seeking}},
      {S::idle, {no, no, no, no, no, S::preparing, no}},
      {S::paused, {S::buffering, no, no, S::playing, no, no, S::seeking}},
      {S::playing, {S::buffering, S::ended, S::paused, no, no, no, S::seeking}},
      {S::prepared, {S::buffering, no, S::paused, S::playing, no, no, S::seeking}},
      {S::preparing, {no, no, no, no, S::prepared, no, no}},
      {S::seeking, {S::buffering, S::ended, S::paused, S::playing, no, no, no}},
  };
  for (const auto& [from, answers] : table) {
    for (size_t e = 0; e < kAllEvents.size(); ++e) {
      SCOPED_TRACE(std::string(caseName(from)) + " + " + std::string(caseName(kAllEvents[e])));
      auto listener = std::make_shared<RecordingListener>();
      PlaybackStateMachine machine;
      machine.initializeWithListener(listener);
      for (PlayerEvent step : pathTo(from)) machine.update(step);
      // ASSERT stops this combination if pathTo failed to reach the starting state, since every
      // later check would be meaningless.
      ASSERT_EQ(machine.state(), from);
      size_t reportsBefore = listener->states().size();
      machine.update(kAllEvents[e]);
      // value_or(from) means an ignored event leaves the state unchanged; for example, idle + play
      // looks up column 3, finds no, and expects idle with no new report.
      EXPECT_EQ(machine.state(), answers[e].value_or(from));
      EXPECT_EQ(listener->states().size(), reportsBefore + (answers[e] ? 1 : 0));
    }
  }
}

TEST(PlaybackStateMachineTest, EveryUpdateWritesOneStandardOutputLine) {
  auto listener = std::make_shared<RecordingListener>();
  PlaybackStateMachine machine;
  machine.initializeWithListener(listener);
  // The capture starts after initialization, so only the two update lines are recorded.
  LogCapture capture;
  machine.update(E::preparing);
  machine.update(E::play);
  // A rejected event still prints a line, with nil as the new state.
  EXPECT_EQ(capture.printedLines(),
            (std::vector<std::string>{"Updating state: idle with new event: preparing, new state is: preparing",
                                      "Updating state: preparing with new event: play, new state is: nil"}));
  EXPECT_TRUE(capture.systemLines().empty());
}

TEST(PlaybackStateMachineTest, InitializeReportsIdleAndResetIsSilent) {
  auto first = std::make_shared<RecordingListener>();
  auto second = std::make_shared<RecordingListener>();
  PlaybackStateMachine machine;
  machine.initializeWithListener(first);
  for (PlayerEvent step : pathTo(S::playing)) machine.update(step);

  // Re-initializing returns to idle and reports idle only to the new listener; the first listener
  // keeps playing as its last state.
  machine.initializeWithListener(second);
  EXPECT_EQ(machine.state(), S::idle);
  EXPECT_EQ(second->states(), (std::vector<PlaybackState>{S::idle}));
  EXPECT_EQ(first->states().back(), S::playing);

  for (PlayerEvent step : pathTo(S::playing)) machine.update(step);
  // reset returns to idle without notifying anyone, so second's last report stays playing.
  machine.reset();
  EXPECT_EQ(machine.state(), S::idle);
  EXPECT_EQ(machine.stateIndex(), 7);
  EXPECT_EQ(second->states().back(), S::playing);
}

TEST(PlaybackStateMachineTest, ListenerIsHeldWeaklyAndAGoneListenerCountsAsNone) {
  auto listener = std::make_shared<RecordingListener>();
  // The weak_ptr shows that the machine does not keep the listener alive.
  std::weak_ptr<RecordingListener> watch = listener;
  PlaybackStateMachine machine;
  machine.initializeWithListener(listener);
  // Once the listener is gone, update behaves exactly as if no listener had ever been set.
  listener.reset();
  EXPECT_TRUE(watch.expired());

  LogCapture capture;
  machine.update(E::preparing);
  EXPECT_EQ(machine.state(), S::idle);
  EXPECT_EQ(capture.systemLines(), (std::vector<std::string>{"Must first call initializeWithListener"}));
}

TEST(PlaybackStateMachineTest, ListenerMayDriveTheMachineFromItsCallback) {
  auto listener = std::make_shared<RecordingListener>();
  PlaybackStateMachine machine;
  // The reaction captures the machine by reference and updates it from inside the callback.
  // playing must then arrive after prepared, in order.
  listener->setReaction([&](PlaybackState state) {
    if (state == S::prepared) machine.update(E::play);
  });
  machine.initializeWithListener(listener);
  machine.update(E::preparing);
  machine.update(E::prepared);
  EXPECT_EQ(listener->states(), (std::vector<PlaybackState>{S::idle, S::preparing, S::prepared, S::playing}));
}

TEST(PlaybackStateMachineTest, ConcurrentUpdatesReachTheListenerInTheOrderTheyWereMade) {
  auto listener = std::make_shared<RecordingListener>();
  PlaybackStateMachine machine;
  machine.initializeWithListener(listener);
  LogCapture capture;
  std::vector<std::thread> drivers;
  // Four threads make 300 updates each, with event index (i * 3 + t) % 7, so the threads
  // interleave different events.
  for (int t = 0; t < 4; ++t) {
    drivers.emplace_back([&machine, t] {
      for (int i = 0; i < 300; ++i) machine.update(kAllEvents[(i * 3 + t) % kAllEvents.size()]);
    });
  }
  for (auto& driver : drivers) driver.join();

  // The log lines chain (each starts from the state the previous one left) and the reported
  // states are exactly the changes those lines announce, in the same order.
  const std::regex linePattern("Updating state: (\\w+) with new event: \\w+, new state is: (\\w+)");
  std::string current = "idle";
  std::vector<std::string> announced;
  for (const auto& line : capture.printedLines()) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, linePattern)) << line;
    // Each line must start from the state the previous line left. A mismatch would mean updates
    // interleaved between logging and changing state.
    ASSERT_EQ(match[1].str(), current);
    // A nil line is a rejected event: it announces no change and the chain's current state stays
    // the same.
    if (match[2].str() != "nil") {
      current = match[2].str();
      announced.push_back(current);
    }
  }
  std::vector<std::string> reported;
  for (PlaybackState state : listener->states()) reported.emplace_back(caseName(state));
  // Drop the idle that initialization reported, since no log line announces it.
  reported.erase(reported.begin());  // the initial idle
  EXPECT_EQ(reported, announced);
  // The final state must equal the last state announced in the log.
  EXPECT_EQ(std::string(caseName(machine.state())), current);
}

TEST(PlaybackStateTest, StringValuesRoundTripOnlyByExactMatch) {
  // Every state converts to its string and back again unchanged.
  for (PlaybackState state : {S::buffering, S::ended, S::idle, S::paused, S::playing, S::prepared, S::preparing, S::seeking}) {
    EXPECT_EQ(playbackStateFromString(playbackStateString(state)), state);
  }
  EXPECT_EQ(playbackStateString(S::playing), "PLAYING");
  // Only the exact uppercase spelling parses; other casing, a trailing space, empty text or an
  // unknown name all give an empty optional.
  for (const char* text : {"playing", "Playing", "PLAYING ", "", "STOPPED"}) {
    EXPECT_FALSE(playbackStateFromString(text).has_value()) << text;
  }
}
