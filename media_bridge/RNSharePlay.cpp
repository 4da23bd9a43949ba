/*
 * Gives the script layer a way to group watching by calling the process-wide SharePlayCoordinator.
 * Each exported method either turns the coordinator's optional SharePlayError into a promise
 * rejection or resolves with a fixed success string. startSessionListener installs coordinator
 * callbacks that hold this module through a shared pointer, so FaceTime-call and session-activity
 * notices come back as script events. The event names and their exported constants come from one
 * table, so moduleConstants and supportedEventNames always list the same events.
 */
#include "media_bridge/RNSharePlay.h"

#include <memory>

#include "TarselAVFoundation/SharePlayCoordinator.h"
#include "TarselAVFoundation/SharePlayError.h"
#include "platform/ScriptHost/ScriptEventTable.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace media_bridge {

using namespace platform;
using tarsel::SharePlayCoordinator;
using tarsel::SharePlayError;

namespace {

// Script-visible event names; the table pairs each with the constant the script reads it by.
constexpr char kSessionStatusChange[] = "sessionStatusChange";
constexpr char kHasActiveFaceTimeCallChange[] = "hasActiveFaceTimeCallChange";

// The coordinator's notices reach these events through its callbacks.
const ScriptEventTable<>& sharePlayEvents() {
  // Allocated once and never deleted, so the table outlives every module and is never destroyed at
  // exit.
  static const auto* table = new ScriptEventTable<>{
      {kSessionStatusChange, "SESSION_STATUS_CHANGE"},
      {kHasActiveFaceTimeCallChange, "HAS_ACTIVE_FACE_TIME_CALL_CHANGE"},
  };
  return *table;
}

// Only failedToActivateActivity has its own code; every other SharePlayError value is reported as
// "invalid_video_uri", with makeError's object attached in both cases.
void rejectWith(const PromiseRejecter& reject, SharePlayError error) {
  if (error == SharePlayError::failedToActivateActivity) {
    reject("failed_to_activate_activity", "The SharePlay activity could not be activated", tarsel::makeError(error));
  } else {
    reject("invalid_video_uri", "The video uri provided for the SharePlay session is invalid",
           tarsel::makeError(error));
  }
}

}  // namespace

SCRIPT_REGISTER_MODULE(RNSharePlay);

// Each selector has one colon per parameter of the method it names, with resolve and reject
// counted as parameters.
std::vector<ScriptMethodDescriptor> RNSharePlay::scriptMethods() {
  return {
      exportScriptMethod("createSession:editLanguage:imageUri:videoSubtitle:videoTitle:resolve:reject:",
                         &RNSharePlay::createSession),
      exportScriptMethod("leaveSession:reject:", &RNSharePlay::leaveSession),
      exportScriptMethod("registerJoinSessionCallback:", &RNSharePlay::registerJoinSessionCallback),
      exportScriptMethod("setSessionIdentifier:", &RNSharePlay::setSessionIdentifier),
      exportScriptMethod("startSessionListener:reject:", &RNSharePlay::startSessionListener),
  };
}

// Built from the same table as supportedEventNames, so the constants and the names cannot drift
// apart.
Dictionary RNSharePlay::moduleConstants() { return sharePlayEvents().constants(); }

std::vector<std::string> RNSharePlay::supportedEventNames() const { return sharePlayEvents().names(); }

void RNSharePlay::createSession(std::string videoUri, std::optional<std::string> editLanguage,
                                std::optional<std::string> imageUri, std::optional<std::string> videoSubtitle,
                                std::optional<std::string> videoTitle, PromiseResolver resolve,
                                PromiseRejecter reject) {
  // Settled when the activation ends, so a refused activation reaches the script.
  auto failure = SharePlayCoordinator::shared()->startSharePlay(
      videoUri, std::move(editLanguage), std::move(imageUri), std::move(videoSubtitle), std::move(videoTitle),
      [resolve, reject](std::optional<SharePlayError> outcome) {
        // Runs when activation ends, possibly after createSession has returned; a present error
        // rejects and an absent one resolves.
        if (outcome) {
          rejectWith(reject, *outcome);
        } else {
          resolve("create_session_success");
        }
      });
  // A failure returned at once, before any activation, is rejected here instead of in the
  // completion.
  if (failure) rejectWith(reject, *failure);
}

void RNSharePlay::leaveSession(PromiseResolver resolve, PromiseRejecter reject) {
  if (auto failure = SharePlayCoordinator::shared()->leaveSession()) {
    rejectWith(reject, *failure);
    return;
  }
  resolve("leave_session_success");
}

void RNSharePlay::registerJoinSessionCallback(ScriptCallback callback) {
  SharePlayCoordinator::shared()->setJoinSessionCallback(
      [callback](const std::vector<std::optional<std::string>>& values) {
        Array arguments;
        for (const auto& value : values) arguments.push_back(value ? Value(*value) : Value(nullptr));
        callback(std::move(arguments));
      });
}

void RNSharePlay::setSessionIdentifier(std::string identifier) {
  SharePlayCoordinator::shared()->setSessionIdentifier(std::move(identifier));
}

void RNSharePlay::startSessionListener(PromiseResolver resolve, PromiseRejecter reject) {
  auto coordinator = SharePlayCoordinator::shared();
  // The callbacks capture a shared pointer, so this module stays alive for as long as the
  // coordinator keeps them.
  auto module = std::static_pointer_cast<RNSharePlay>(shared_from_this());
  // Both callbacks are installed before the listener starts, so the first notice after start has
  // somewhere to go; they remain installed even when starting fails.
  coordinator->setHasActiveFaceTimeCallChangedCallback([module](bool active) { module->sendFaceTimeCall(active); });
  coordinator->setHasActiveSessionChangedCallback([module](bool active) {
    module->sendScriptEvent(kSessionStatusChange, Dictionary{{"sessionStatus", active ? "active" : "inactive"}});
  });
  if (auto failure = coordinator->startSessionListener()) {
    rejectWith(reject, *failure);
    return;
  }
  // The coordinator heard its first eligibility value before this notice existed: pass it on now.
  sendFaceTimeCall(coordinator->hasActiveFaceTimeCall());
  resolve("start_session_listener_success");
}

void RNSharePlay::sendFaceTimeCall(bool hasActiveFaceTimeCall) {
  sendScriptEvent(kHasActiveFaceTimeCallChange, Dictionary{{"hasActiveFaceTimeCall", hasActiveFaceTimeCall}});
}

}  // namespace media_bridge
