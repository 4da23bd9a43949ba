#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/CurrentValueSubject.h"
#include "platform/Foundation/Value.h"
#include "platform/GroupActivities/GroupSessionState.h"
#include "platform/GroupActivities/Participant.h"

namespace platform {

class DispatchQueue;

// A group session whatever its activity type, the activity carried in its encoded form. Every change
// is published on the session's own serial queue, never on the main thread.
class AnyGroupSession : public std::enable_shared_from_this<AnyGroupSession> {
 public:
  AnyGroupSession(std::string id, std::string activityIdentifier, Value activityPayload, Participant localParticipant,
                  std::vector<Participant> otherParticipants);

  const std::string& id() const { return id_; }
  const std::string& activityIdentifier() const { return activityIdentifier_; }
  const Participant& localParticipant() const { return localParticipant_; }

  Value activityPayload() const { return activityPayload_.value(); }
  // The current payload at once, then each new one.
  [[nodiscard]] AnyCancellable sinkActivityPayload(std::function<void(const Value&)> receiver);
  GroupSessionState state() const { return state_.value(); }
  // The current state at once, then each new one.
  [[nodiscard]] AnyCancellable sinkState(std::function<void(const GroupSessionState&)> receiver);
  // The participants in the session now; this device once it has joined.
  std::vector<Participant> activeParticipants() const;

  // This device joins a waiting session.
  void join();
  // This device leaves; the others stay.
  void leave();
  // Ends the session for everyone.
  void end();
  // Replaces the activity; every participant, this device included, receives it.
  void setActivityPayload(Value payload);

  // What other participants and the system do. Each returns once the change is published.
  Participant addParticipant(std::string id);
  void removeParticipant(const Participant& participant);
  void invalidate(ErrorPtr reason);
  // Waits until every change asked for so far is published.
  void waitUntilPublished();

 private:
  void invalidateOnQueue(ErrorPtr reason);

  const std::string id_;
  const std::string activityIdentifier_;
  const Participant localParticipant_;
  const std::shared_ptr<DispatchQueue> queue_;  // every change runs here, one at a time
  CurrentValueSubject<Value> activityPayload_;
  CurrentValueSubject<GroupSessionState> state_;
  mutable std::mutex mutex_;  // guards participants_: written on queue_, read from any thread
  std::vector<Participant> participants_;
};

}  // namespace platform
