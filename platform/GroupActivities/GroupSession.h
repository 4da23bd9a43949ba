#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Combine/AnyCancellable.h"
#include "platform/Foundation/Log.h"
#include "platform/GroupActivities/AnyGroupSession.h"
#include "platform/GroupActivities/GroupActivity.h"
#include "platform/GroupActivities/GroupSessionStream.h"
#include "platform/GroupActivities/GroupActivitiesSimulation.h"

namespace platform {

// A group session of activity type A: the typed face of one shared session.
template <GroupActivity A>
class GroupSession {
 public:
  using SessionHandler = std::function<void(const std::shared_ptr<GroupSession>&)>;

  explicit GroupSession(std::shared_ptr<AnyGroupSession> session) : session_(std::move(session)) {}

  // Hands each session the system offers for A from now on to body, one at a time, on a queue of
  // the system's (never the main thread); finished runs if the sequence ends. A session whose
  // activity cannot be decoded is skipped.
  static void forEachSession(SessionHandler body, std::function<void()> finished = {}) {
    auto typedBody = [body = std::move(body)](const std::shared_ptr<AnyGroupSession>& session) {
      if (!A::decode(session->activityPayload())) {
        NSLog("GroupSession: skipping a session whose activity cannot be decoded");
        return;
      }
      body(std::make_shared<GroupSession>(session));
    };
    GroupActivitiesSimulation::shared().addSessionStream(
        std::make_shared<GroupSessionStream>(A::activityIdentifier(), std::move(typedBody), std::move(finished)));
  }

  const std::shared_ptr<AnyGroupSession>& erased() const { return session_; }
  const std::string& id() const { return session_->id(); }

  // None only when a participant sent an activity that cannot be decoded.
  std::optional<A> activity() const { return A::decode(session_->activityPayload()); }
  void setActivity(const A& activity) { session_->setActivityPayload(activity.encode()); }
  // The current activity at once, then each new one; undecodable ones are skipped.
  [[nodiscard]] AnyCancellable sinkActivity(std::function<void(const A&)> receiver) {
    return session_->sinkActivityPayload([receiver = std::move(receiver)](const Value& payload) {
      if (auto activity = A::decode(payload)) {
        receiver(*activity);
      } else {
        NSLog("GroupSession: skipping an activity that cannot be decoded");
      }
    });
  }

  GroupSessionState state() const { return session_->state(); }
  [[nodiscard]] AnyCancellable sinkState(std::function<void(const GroupSessionState&)> receiver) {
    return session_->sinkState(std::move(receiver));
  }
  std::vector<Participant> activeParticipants() const { return session_->activeParticipants(); }

  void join() { session_->join(); }
  void leave() { session_->leave(); }
  void end() { session_->end(); }

 private:
  std::shared_ptr<AnyGroupSession> session_;
};

}  // namespace platform
