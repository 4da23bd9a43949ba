/*
 * Drives the playback state from player events through a fixed table and reports each update
 * outside the lock. update looks up the next state under mutex_ and queues a report holding the
 * log line and, for a real change, the listener; deliverReports then prints and notifies in queue
 * order. initializeWithListener must run first, since update changes nothing without a live
 * listener.
 */
#include "TarselAVFoundation/PlaybackStateMachine.h"

#include <array>

#include "platform/Foundation/Log.h"

namespace tarsel {
namespace {

using State = PlaybackState;
constexpr std::optional<State> kIgnored;

// Rows by state, columns by event (buffering, ended, pause, play, prepared, preparing, seek).
constexpr std::array<std::array<std::optional<State>, 7>, 8> kTransitions{{
    /* buffering */ {kIgnored, kIgnored, State::paused, State::playing, kIgnored, kIgnored, State::seeking},
    /* ended */ {kIgnored, kIgnored, kIgnored, kIgnored, kIgnored, State::preparing, State::seeking},
    /* idle */ {kIgnored, kIgnored, kIgnored, kIgnored, kIgnored, State::preparing, kIgnored},
    /* paused */ {State::buffering, kIgnored, kIgnored, State::playing, kIgnored, kIgnored, State::seeking},
    /* playing */ {State::buffering, State::ended, State::paused, kIgnored, kIgnored, kIgnored, State::seeking},
    /* prepared */ {State::buffering, kIgnored, State::paused, State::playing, kIgnored, kIgnored, State::seeking},
    /* preparing */ {kIgnored, kIgnored, kIgnored, kIgnored, State::prepared, kIgnored, kIgnored},
    /* seeking */ {State::buffering, State::ended, State::paused, State::playing, kIgnored, kIgnored, kIgnored},
}};

// Rows follow PlaybackState's order and columns PlayerEvent's, so both enums and the table must
// change together; for example playing with pause reads row 4, column 2 and gives paused.
std::optional<State> transition(State state, PlayerEvent event) {
  return kTransitions[static_cast<size_t>(state)][static_cast<size_t>(event)];
}

}  // namespace

void PlaybackStateMachine::reset() {
  std::lock_guard lock(mutex_);
  activePlaybackState_ = PlaybackState::idle;
}

void PlaybackStateMachine::initializeWithListener(const std::shared_ptr<PlaybackStateListener>& listener) {
  {
    std::lock_guard lock(mutex_);
    playbackStateListener_ = listener;
    activePlaybackState_ = PlaybackState::idle;
    // The empty line prints nothing; this report only tells the new listener idle.
    reports_.push({"", listener, PlaybackState::idle});
  }
  deliverReports();
}

void PlaybackStateMachine::update(PlayerEvent event) {
  bool hasListener;
  {
    std::lock_guard lock(mutex_);
    auto listener = playbackStateListener_.lock();
    hasListener = listener != nullptr;
    if (hasListener) {
      State current = activePlaybackState_;
      std::optional<State> next = transition(current, event);
      std::string line = "Updating state: " + std::string(caseName(current)) + " with new event: " +
                         std::string(caseName(event)) +
                         ", new state is: " + std::string(next ? caseName(*next) : "nil");
      if (next) activePlaybackState_ = *next;
      // An ignored event still queues its log line ending in "nil", but with no listener, so
      // nobody is notified.
      reports_.push({std::move(line), next ? std::move(listener) : nullptr, next});
    }
  }
  if (!hasListener) {
    platform::NSLog("Must first call initializeWithListener");
    return;
  }
  // Delivery runs after the lock is released, so a listener that calls update again does not block
  // on the non-recursive mutex_.
  deliverReports();
}

PlaybackState PlaybackStateMachine::state() const {
  std::lock_guard lock(mutex_);
  return activePlaybackState_;
}

int PlaybackStateMachine::stateIndex() const {
  // The index order differs from the enum's, where idle is third; the final return only covers
  // values outside the enumerators.
  switch (state()) {
    case State::buffering: return 0;
    case State::ended: return 1;
    case State::paused: return 2;
    case State::playing: return 3;
    case State::prepared: return 4;
    case State::preparing: return 5;
    case State::seeking: return 6;
    case State::idle: return 7;
  }
  return 7;
}

void PlaybackStateMachine::deliverReports() {
  reports_.deliverPending([](const Report& report) {
    if (!report.line.empty()) platform::print(report.line);
    if (report.listener && report.newState) report.listener->onPlaybackStateChanged(*report.newState);
  });
}

}  // namespace tarsel
