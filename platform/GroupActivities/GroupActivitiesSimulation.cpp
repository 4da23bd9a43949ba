/*
 * Simulates the call around this device and holds call state, answers, sessions, streams and
 * observers behind one mutex. Each method copies what it needs under the lock, then releases it
 * before calling into sessions, streams or observers. Sessions come from `activate` (this device)
 * or `startSessionFromParticipant` (another participant). `offer` routes each session to the
 * streams with the same activity identifier, or parks it in `undelivered_` until a matching stream
 * is added. Ending the call or `reset` invalidates sessions, and call changes reach observers on
 * the main queue through weak references.
 */
#include "platform/GroupActivities/GroupActivitiesSimulation.h"

#include <algorithm>

#include "platform/Dispatch/DispatchQueue.h"
#include "platform/GroupActivities/AnyGroupSession.h"
#include "platform/GroupActivities/GroupSessionStream.h"
#include "platform/GroupActivities/GroupStateObserver.h"
#include "platform/GroupActivities/GroupSessionState.h"
#include "platform/GroupActivities/Participant.h"

namespace platform {
namespace {

// Every session gets this same local participant, which `leave` later erases by equality.
const Participant kLocalParticipant{"local"};

}  // namespace

GroupActivitiesSimulation& GroupActivitiesSimulation::shared() {
  // The object is created with `new` and never deleted, so it is never destroyed at program exit.
  static auto* simulation = new GroupActivitiesSimulation();
  return *simulation;
}

bool GroupActivitiesSimulation::isFaceTimeCallActive() const {
  std::lock_guard lock(mutex_);
  return callActive_;
}

void GroupActivitiesSimulation::setFaceTimeCallActive(bool active) {
  std::vector<std::shared_ptr<AnyGroupSession>> ending;
  {
    std::lock_guard lock(mutex_);
    // Setting the current value again neither ends sessions nor tells observers.
    if (callActive_ == active) return;
    callActive_ = active;
    // Only ending the call collects sessions; starting a call touches none.
    if (!active) ending = sessions_;
  }
  for (const auto& session : ending) {
    // Each `invalidate` waits, so every session has published its call-ended state before
    // observers are told. Sessions that are already invalidated keep their earlier reason.
    session->invalidate(Error::make(kGroupSessionErrorDomain, kGroupSessionCallEndedError));
  }
  tellObservers(active);
}

void GroupActivitiesSimulation::setPrepareForActivationAnswer(std::optional<GroupActivityActivationResult> answer) {
  std::lock_guard lock(mutex_);
  prepareAnswer_ = answer;
}

void GroupActivitiesSimulation::setActivationFailure(ErrorPtr error) {
  std::lock_guard lock(mutex_);
  activationFailure_ = std::move(error);
}

std::vector<GroupActivityMetadata> GroupActivitiesSimulation::presentedMetadata() const {
  std::lock_guard lock(mutex_);
  return presentedMetadata_;
}

std::shared_ptr<AnyGroupSession> GroupActivitiesSimulation::startSessionFromParticipant(std::string activityIdentifier,
                                                                                         Value payload) {
  std::shared_ptr<AnyGroupSession> session;
  {
    std::lock_guard lock(mutex_);
    // `nextId_` is read here before `makeSession` increments it, so the participant and the
    // session share a number. With `nextId_` at 3, this gives "participant-3" and "session-3", and
    // `nextId_` becomes 4.
    session = makeSession(std::move(activityIdentifier), std::move(payload),
                          {Participant{"participant-" + std::to_string(nextId_)}});
  }
  // Waits for each matching stream's body to run. A session that was parked for lack of a stream
  // is not waited for.
  for (const auto& stream : offer(session)) stream->waitUntilDelivered();
  return session;
}

std::vector<std::shared_ptr<AnyGroupSession>> GroupActivitiesSimulation::sessions() const {
  std::lock_guard lock(mutex_);
  return sessions_;
}

void GroupActivitiesSimulation::reset() {
  std::vector<std::shared_ptr<AnyGroupSession>> sessions;
  std::vector<std::shared_ptr<GroupSessionStream>> streams;
  bool callWasActive;
  {
    std::lock_guard lock(mutex_);
    // The members are swapped out for empty ones, so calls made meanwhile see fresh state while
    // the old objects are ended outside the lock.
    sessions = std::exchange(sessions_, {});
    streams = std::exchange(streams_, {});
    // Parked sessions are also in `sessions_`, so the loop below still invalidates them.
    // `observers_` is kept, so existing observers go on being told.
    undelivered_.clear();
    presentedMetadata_.clear();
    prepareAnswer_.reset();
    activationFailure_.reset();
    callWasActive = std::exchange(callActive_, false);
  }
  for (const auto& session : sessions) session->invalidate(Error::make(kGroupSessionErrorDomain, kGroupSessionEndedError));
  for (const auto& stream : streams) {
    // `finish` is queued after earlier offers, so `finished` runs after their bodies. The wait
    // then covers `finished` too.
    stream->finish();
    stream->waitUntilDelivered();
  }
  // Observers are told only when a call was actually active, so they never get a `false` that
  // changes nothing.
  if (callWasActive) tellObservers(false);
}

GroupActivityActivationResult GroupActivitiesSimulation::prepareForActivation(GroupActivityMetadata metadata) {
  std::lock_guard lock(mutex_);
  // Metadata is recorded even when a fixed answer is set.
  presentedMetadata_.push_back(std::move(metadata));
  if (prepareAnswer_) return *prepareAnswer_;
  return callActive_ ? GroupActivityActivationResult::activationPreferred
                     : GroupActivityActivationResult::activationDisabled;
}

Result<bool> GroupActivitiesSimulation::activate(std::string activityIdentifier, Value payload) {
  std::shared_ptr<AnyGroupSession> session;
  {
    std::lock_guard lock(mutex_);
    // A configured failure wins over the no-call error.
    if (activationFailure_) return activationFailure_;
    if (!callActive_) return Error::make(kGroupActivityActivationErrorDomain, kGroupActivityNoCallError);
    // The session starts with no other participants; this device joins it later.
    session = makeSession(std::move(activityIdentifier), std::move(payload), {});
  }
  // Unlike `startSessionFromParticipant`, this does not wait for any stream to handle the session.
  offer(session);
  return true;
}

void GroupActivitiesSimulation::addSessionStream(std::shared_ptr<GroupSessionStream> stream) {
  std::vector<std::shared_ptr<AnyGroupSession>> waiting;
  {
    std::lock_guard lock(mutex_);
    streams_.push_back(stream);
    // `copy_if` followed by `erase_if` with the same predicate moves the matching parked sessions
    // in their stored order, oldest first.
    auto matches = [&](const std::shared_ptr<AnyGroupSession>& session) {
      return session->activityIdentifier() == stream->activityIdentifier();
    };
    std::copy_if(undelivered_.begin(), undelivered_.end(), std::back_inserter(waiting), matches);
    std::erase_if(undelivered_, matches);
  }
  for (auto& session : waiting) stream->offer(std::move(session));
}

std::shared_ptr<GroupStateObserver> GroupActivitiesSimulation::makeObserver() {
  std::lock_guard lock(mutex_);
  // `new` is used because the constructor is private and reachable only through friendship. The
  // initial value is read under the same lock that `tellObservers` copies the list under, so a new
  // observer either sees the changed value here or receives the change.
  std::shared_ptr<GroupStateObserver> observer(new GroupStateObserver(callActive_));
  // Observers that have been destroyed are pruned each time a new one is made.
  std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
  observers_.push_back(observer);
  return observer;
}

std::shared_ptr<AnyGroupSession> GroupActivitiesSimulation::makeSession(std::string activityIdentifier, Value payload,
                                                                       std::vector<Participant> others) {
  // The caller must hold `mutex_`, because this reads and increments `nextId_` and appends to
  // `sessions_`.
  auto session = std::make_shared<AnyGroupSession>("session-" + std::to_string(nextId_++), std::move(activityIdentifier),
                                                   std::move(payload), kLocalParticipant, std::move(others));
  sessions_.push_back(session);
  return session;
}

std::vector<std::shared_ptr<GroupSessionStream>> GroupActivitiesSimulation::offer(
    const std::shared_ptr<AnyGroupSession>& session) {
  std::vector<std::shared_ptr<GroupSessionStream>> consumers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& stream : streams_) {
      if (stream->activityIdentifier() == session->activityIdentifier()) consumers.push_back(stream);
    }
    // A session is parked only when no stream matched. `addSessionStream` hands it over later.
    if (consumers.empty()) undelivered_.push_back(session);
  }
  // Every matching stream receives the same session.
  for (const auto& stream : consumers) stream->offer(session);
  return consumers;
}

void GroupActivitiesSimulation::tellObservers(bool active) {
  std::vector<std::weak_ptr<GroupStateObserver>> observers;
  {
    std::lock_guard lock(mutex_);
    observers = observers_;
  }
  for (const auto& weak : observers) {
    // A weak reference is captured, so an observer released before the block runs is skipped.
    DispatchQueue::main()->async([weak, active] {
      if (auto observer = weak.lock()) observer->publish(active);
    });
  }
}

}  // namespace platform
