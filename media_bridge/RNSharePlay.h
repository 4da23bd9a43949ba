#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ScriptHost/ScriptCallback.h"
#include "platform/ScriptHost/ScriptEventEmitter.h"

namespace media_bridge {

// The script layer's road to group watching ("RNSharePlay"): every call goes to the process's
// group-watching coordinator, whose FaceTime and session notices come back as events.
class RNSharePlay : public platform::ScriptEventEmitter {
 public:
  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  platform::Dictionary moduleConstants() override;
  std::vector<std::string> supportedEventNames() const override;

  // Starts a group watch of the video, or moves the group to it, resolving "create_session_success" once
  // activated; rejects "invalid_video_uri" or "failed_to_activate_activity".
  void createSession(std::string videoUri, std::optional<std::string> editLanguage,
                     std::optional<std::string> imageUri, std::optional<std::string> videoSubtitle,
                     std::optional<std::string> videoTitle, platform::PromiseResolver resolve,
                     platform::PromiseRejecter reject);
  // Leaves the group session (ends it when this device is alone in it) and resolves "leave_session_success".
  void leaveSession(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Calls callback(url, editLanguage) each time the group moves to a video this device did not choose.
  void registerJoinSessionCallback(platform::ScriptCallback callback);
  // Sets the identifier the group's video carries ("unknown" until set).
  void setSessionIdentifier(std::string identifier);
  // Starts hearing offered group sessions, sends the call's state and resolves "start_session_listener_success".
  void startSessionListener(platform::PromiseResolver resolve, platform::PromiseRejecter reject);

 private:
  void sendFaceTimeCall(bool hasActiveFaceTimeCall);
};

}  // namespace media_bridge
