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

  void createSession(std::string videoUri, std::optional<std::string> editLanguage,
                     std::optional<std::string> imageUri, std::optional<std::string> videoSubtitle,
                     std::optional<std::string> videoTitle, platform::PromiseResolver resolve,
                     platform::PromiseRejecter reject);
  void leaveSession(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void registerJoinSessionCallback(platform::ScriptCallback callback);
  void setSessionIdentifier(std::string identifier);
  void startSessionListener(platform::PromiseResolver resolve, platform::PromiseRejecter reject);

 private:
  void sendFaceTimeCall(bool hasActiveFaceTimeCall);
};

}  // namespace media_bridge
