/*
 * A command keeps its enabled flag and its handlers, keyed by rising target numbers, under one
 * mutex. A press copies the handlers while locked, then runs them unlocked in target order. The
 * skip subclass keeps its intervals under a second mutex, and its reset clears them after the base
 * reset.
 */
#include "platform/MediaPlayer/MPRemoteCommand.h"

#include <stdexcept>

namespace platform {

bool MPRemoteCommand::isEnabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

void MPRemoteCommand::setEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

MPRemoteCommand::Target MPRemoteCommand::addTarget(Handler handler) {
  std::lock_guard lock(mutex_);
  // Targets start at 1 and are never reused, even after removal or reset, so a stale target cannot
  // remove a newer handler.
  Target target = nextTarget_++;
  handlers_.emplace(target, std::move(handler));
  return target;
}

void MPRemoteCommand::removeTarget(Target target) {
  std::lock_guard lock(mutex_);
  if (handlers_.erase(target) == 0) throw std::logic_error("removeTarget: the command holds no such target");
}

size_t MPRemoteCommand::targetCount() const {
  std::lock_guard lock(mutex_);
  return handlers_.size();
}

std::optional<MPRemoteCommandHandlerStatus> MPRemoteCommand::press(const MPRemoteCommandEvent& event) {
  // Working on a copy lets a handler add or remove targets, or press again, without blocking on
  // mutex_.
  std::vector<Handler> handlers;
  {
    std::lock_guard lock(mutex_);
    if (!enabled_) return std::nullopt;
    for (const auto& [target, handler] : handlers_) handlers.push_back(handler);
  }
  std::optional<MPRemoteCommandHandlerStatus> status;
  // The std::map runs handlers in target order, which is the order they were added. With targets 1
  // and 2 answering success and then commandFailed, the press answers commandFailed.
  for (const auto& handler : handlers) status = handler(event);
  return status;
}

void MPRemoteCommand::reset() {
  std::lock_guard lock(mutex_);
  enabled_ = true;
  handlers_.clear();
}

void MPSkipIntervalCommand::reset() {
  MPRemoteCommand::reset();
  std::lock_guard lock(intervalsMutex_);
  intervals_.clear();
}

std::vector<double> MPSkipIntervalCommand::preferredIntervals() const {
  std::lock_guard lock(intervalsMutex_);
  return intervals_;
}

void MPSkipIntervalCommand::setPreferredIntervals(std::vector<double> intervals) {
  std::lock_guard lock(intervalsMutex_);
  intervals_ = std::move(intervals);
}

}  // namespace platform
