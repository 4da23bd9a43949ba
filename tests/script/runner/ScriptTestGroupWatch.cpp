#include "tests/script/runner/ScriptTestArea.h"

#include "TarselAVFoundation/SharePlayActivity.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Error.h"
#include "platform/GroupActivities/AnyGroupSession.h"
#include "platform/GroupActivities/GroupActivitiesSimulation.h"
#include "tests/script/runner/ScriptTestRun.h"

namespace script_test {
namespace {

using namespace platform;

// Group watching: the FaceTime call, the other participants and the group sessions.
class ScriptTestGroupWatch : public ScriptModule {
 public:
  static std::vector<ScriptMethodDescriptor> scriptMethods() {
    return {
        exportScriptMethod("setFaceTimeCallActive:", &ScriptTestGroupWatch::setFaceTimeCallActive),
        exportScriptMethod("setGroupActivationFailing:", &ScriptTestGroupWatch::setGroupActivationFailing),
        exportScriptMethod("startGroupWatchFromParticipant:resolver:rejecter:",
                           &ScriptTestGroupWatch::startGroupWatchFromParticipant),
        exportScriptMethod("setGroupWatchVideo:video:resolver:rejecter:", &ScriptTestGroupWatch::setGroupWatchVideo),
        exportScriptMethod("groupSessions", &ScriptTestGroupWatch::groupSessions, "", true),
    };
  }

  void setFaceTimeCallActive(bool active) { GroupActivitiesSimulation::shared().setFaceTimeCallActive(active); }
  // While failing, the system refuses to activate a group activity.
  void setGroupActivationFailing(bool failing) {
    GroupActivitiesSimulation::shared().setActivationFailure(
        failing ? Error::make("GroupActivities.test", 1, {{"NSLocalizedDescription", "activation refused"}}) : nullptr);
  }
  // Another participant of the call starts watching video (the group's encoded video); answers the
  // session's index once the app has been offered it.
  void startGroupWatchFromParticipant(Dictionary video, PromiseResolver resolve, PromiseRejecter) {
    DispatchQueue::global()->async([video = std::move(video), resolve] {
      auto& simulation = GroupActivitiesSimulation::shared();
      simulation.startSessionFromParticipant(tarsel::SharePlayActivity::activityIdentifier(),
                                             Dictionary{{"video", video}});
      resolve(static_cast<int64_t>(simulation.sessions().size() - 1));
    });
  }
  // Someone in session index moves the group to video.
  void setGroupWatchVideo(int64_t index, Dictionary video, PromiseResolver resolve, PromiseRejecter reject) {
    auto sessions = GroupActivitiesSimulation::shared().sessions();
    if (index < 0 || index >= static_cast<int64_t>(sessions.size())) {
      return reject("E_SESSION", "no group session " + std::to_string(index), nullptr);
    }
    auto session = sessions[index];
    session->setActivityPayload(Dictionary{{"video", std::move(video)}});
    resolve();
  }
  // Every group session so far: {state, video, participants (how many are active)}.
  Array groupSessions() {
    static const char* const kStateNames[] = {"waiting", "joined", "invalidated"};
    Array described;
    for (const auto& session : GroupActivitiesSimulation::shared().sessions()) {
      const Value payload = session->activityPayload();
      const Value* video = payload.find("video");
      described.push_back(Dictionary{{"state", kStateNames[static_cast<int>(session->state().kind)]},
                                     {"video", video ? *video : Value(nullptr)},
                                     {"participants", static_cast<int64_t>(session->activeParticipants().size())}});
    }
    return described;
  }
};

}  // namespace

ScriptTestArea groupWatchArea() { return scriptTestArea<ScriptTestGroupWatch>(); }

}  // namespace script_test
