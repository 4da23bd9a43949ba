#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/GroupActivities/GroupActivityActivationResult.h"
#include "platform/GroupActivities/GroupActivityMetadata.h"
#include "platform/GroupActivities/Participant.h"

namespace platform {

class AnyGroupSession;
class GroupSessionStream;
class GroupStateObserver;

// Why activation failed.
inline constexpr char kGroupActivityActivationErrorDomain[] = "GroupActivities.GroupActivityActivation";
inline constexpr int64_t kGroupActivityNoCallError = 1;

// The simulated FaceTime call around this device: whether a call is active, how the system answers
// activation, and the group sessions that this device or the other participants start.
class GroupActivitiesSimulation {
 public:
  static GroupActivitiesSimulation& shared();

  bool isFaceTimeCallActive() const;
  // Tells every group-state observer on the main queue; ending the call ends every session.
  void setFaceTimeCallActive(bool active);

  // The answer of prepareForActivation; none (the default) answers activationPreferred during a
  // call and activationDisabled otherwise.
  void setPrepareForActivationAnswer(std::optional<GroupActivityActivationResult> answer);
  // While set, activation fails with this error.
  void setActivationFailure(ErrorPtr error);
  // The metadata shown by each preparation, oldest first.
  std::vector<GroupActivityMetadata> presentedMetadata() const;

  // Another participant of the call starts an activity: a waiting session in which that participant
  // is active, offered to the application. Returns once the application's session sequences
  // have handled it.
  std::shared_ptr<AnyGroupSession> startSessionFromParticipant(std::string activityIdentifier, Value payload);
  template <class A>
  std::shared_ptr<AnyGroupSession> startSessionFromParticipant(const A& activity) {
    return startSessionFromParticipant(A::activityIdentifier(), activity.encode());
  }
  // Every session started so far, oldest first.
  std::vector<std::shared_ptr<AnyGroupSession>> sessions() const;

  // Ends every session and every session sequence and waits for both; then no call, default answers.
  void reset();

  // Used by the GroupActivities stand-in.
  GroupActivityActivationResult prepareForActivation(GroupActivityMetadata metadata);
  Result<bool> activate(std::string activityIdentifier, Value payload);
  void addSessionStream(std::shared_ptr<GroupSessionStream> stream);
  std::shared_ptr<GroupStateObserver> makeObserver();

 private:
  GroupActivitiesSimulation() = default;
  std::shared_ptr<AnyGroupSession> makeSession(std::string activityIdentifier, Value payload,
                                               std::vector<Participant> others);
  // Hands session to the streams of its type, or keeps it for the first such stream; answers those streams.
  std::vector<std::shared_ptr<GroupSessionStream>> offer(const std::shared_ptr<AnyGroupSession>& session);
  void tellObservers(bool active);

  mutable std::mutex mutex_;  // guards every field below; never held while a session or stream is called
  bool callActive_ = false;
  std::optional<GroupActivityActivationResult> prepareAnswer_;
  ErrorPtr activationFailure_;
  std::vector<GroupActivityMetadata> presentedMetadata_;
  std::vector<std::shared_ptr<AnyGroupSession>> sessions_;
  std::vector<std::shared_ptr<AnyGroupSession>> undelivered_;  // offered while no stream of their type existed
  std::vector<std::shared_ptr<GroupSessionStream>> streams_;
  std::vector<std::weak_ptr<GroupStateObserver>> observers_;
  uint64_t nextId_ = 1;
};

}  // namespace platform
