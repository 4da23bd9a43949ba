/*
 * Runs one group session whose changes happen one at a time on its own serial queue. Each public
 * change method queues a block that holds `shared_from_this()`, so a session must already be owned
 * by a `shared_ptr` and stays alive until its queued blocks have run. State and payload live in
 * subjects that publish on that queue. The participant list sits behind `mutex_` because any
 * thread may read it. `join`, `leave`, `end` and `setActivityPayload` return at once.
 * `addParticipant`, `removeParticipant` and `invalidate` wait until their change is published.
 */
#include "platform/GroupActivities/AnyGroupSession.h"

#include <algorithm>

#include "platform/Dispatch/DispatchQueue.h"

namespace platform {

// `queue_` can read `id_` here, after `id` has been moved, because `id_` is declared before
// `queue_` and so is initialized first. `state_` starts in its default kind, `waiting`.
AnyGroupSession::AnyGroupSession(std::string id, std::string activityIdentifier, Value activityPayload,
                                 Participant localParticipant, std::vector<Participant> otherParticipants)
    : id_(std::move(id)),
      activityIdentifier_(std::move(activityIdentifier)),
      localParticipant_(std::move(localParticipant)),
      queue_(DispatchQueue::make("GroupActivities.GroupSession." + id_)),
      activityPayload_(std::move(activityPayload)),
      participants_(std::move(otherParticipants)) {}

AnyCancellable AnyGroupSession::sinkActivityPayload(std::function<void(const Value&)> receiver) {
  return activityPayload_.sink(std::move(receiver));
}

AnyCancellable AnyGroupSession::sinkState(std::function<void(const GroupSessionState&)> receiver) {
  return state_.sink(std::move(receiver));
}

std::vector<Participant> AnyGroupSession::activeParticipants() const {
  std::lock_guard lock(mutex_);
  return participants_;
}

void AnyGroupSession::join() {
  queue_->async([self = shared_from_this()] {
    // The state is checked when the block runs, not when `join` is called, so changes queued
    // earlier count. A second join, or a join after invalidation, does nothing.
    if (self->state().kind != GroupSessionState::Kind::waiting) return;
    {
      std::lock_guard lock(self->mutex_);
      self->participants_.push_back(self->localParticipant_);
    }
    // The participant is added before the state is sent, so a state receiver already finds this
    // device in `activeParticipants`.
    self->state_.send({GroupSessionState::Kind::joined, nullptr});
  });
}

void AnyGroupSession::leave() {
  queue_->async([self = shared_from_this()] {
    // Leaving also invalidates a session that is still waiting. Erasing a participant that is not
    // in the list changes nothing.
    if (self->state().isInvalidated()) return;
    {
      std::lock_guard lock(self->mutex_);
      std::erase(self->participants_, self->localParticipant_);
    }
    self->state_.send(GroupSessionState::invalidated(Error::make(kGroupSessionErrorDomain, kGroupSessionLeftError)));
  });
}

void AnyGroupSession::end() {
  queue_->async([self = shared_from_this()] {
    self->invalidateOnQueue(Error::make(kGroupSessionErrorDomain, kGroupSessionEndedError));
  });
}

void AnyGroupSession::setActivityPayload(Value payload) {
  queue_->async([self = shared_from_this(), payload = std::move(payload)] {
    // A payload sent after invalidation is dropped without being published.
    if (!self->state().isInvalidated()) self->activityPayload_.send(payload);
  });
}

// The participant is built and returned at once, even when the session turns out to be invalidated
// and the participant is never added.
Participant AnyGroupSession::addParticipant(std::string id) {
  Participant participant{std::move(id)};
  queue_->async([self = shared_from_this(), participant] {
    if (self->state().isInvalidated()) return;
    std::lock_guard lock(self->mutex_);
    self->participants_.push_back(participant);
  });
  waitUntilPublished();
  return participant;
}

void AnyGroupSession::removeParticipant(const Participant& participant) {
  queue_->async([self = shared_from_this(), participant] {
    // Removal does not check the state; after invalidation the list is already empty, so the erase
    // changes nothing.
    std::lock_guard lock(self->mutex_);
    std::erase(self->participants_, participant);
  });
  waitUntilPublished();
}

void AnyGroupSession::invalidate(ErrorPtr reason) {
  queue_->async([self = shared_from_this(), reason = std::move(reason)] { self->invalidateOnQueue(reason); });
  waitUntilPublished();
}

// The queue runs blocks one at a time, so this empty block returns only after every block queued
// before it.
void AnyGroupSession::waitUntilPublished() { queue_->sync([] {}); }

// Runs only on `queue_`, and the first reason wins. For example, after `end()` then
// `invalidate(x)`, the state keeps the ended error and `x` is ignored. The list is cleared before
// the state is sent.
void AnyGroupSession::invalidateOnQueue(ErrorPtr reason) {
  if (state().isInvalidated()) return;
  {
    std::lock_guard lock(mutex_);
    participants_.clear();
  }
  state_.send(GroupSessionState::invalidated(std::move(reason)));
}

}  // namespace platform
