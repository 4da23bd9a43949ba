#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarselAVFoundation/PlayItemStorage.h"
#include "platform/ScriptHost/PromiseRejecter.h"
#include "platform/ScriptHost/PromiseResolver.h"
#include "platform/ScriptHost/ScriptEventEmitter.h"

namespace media_bridge {

// The script layer's road to offline downloads: forwards its calls to the download manager on a
// queue of its own, answers through promises, and sends the manager's status, licence-request and
// progress records as events.
class RNOfflineDownload : public platform::ScriptEventEmitter {
 public:
  static std::vector<platform::ScriptMethodDescriptor> scriptMethods();

  RNOfflineDownload();

  // The instance made last, through which every event of the module goes; none once it is gone.
  static std::shared_ptr<RNOfflineDownload> lastCreated();
  // Sends an event through lastCreated(); dropped while it has no host.
  static void sendEvent(const std::string& name, platform::Value body);

  std::shared_ptr<platform::DispatchQueue> moduleMethodQueue() override;
  platform::Dictionary moduleConstants() override;
  std::vector<std::string> supportedEventNames() const override;
  void moduleDidInitialize() override;

  void appStartup(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void canPlayOffline(std::string manifestUri, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void download(std::string manifestUri, std::optional<std::string> licenseUri, std::optional<std::string> certificate,
                std::string title, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void getAvailableStorageSizeMB(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void getMaxDownloadQuality(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void getStatus(std::string manifestUri, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void getStored(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void notifyFailureToRenewLicense(std::string requestId, std::string error);
  void pause(std::string manifestUri, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void resume(std::string manifestUri, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void remove(std::string manifestUri, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void renew(std::string manifestUri, std::string licenseUri, std::string certificate,
             platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  void setLicense(std::string requestId, std::string license);

 private:
  const std::shared_ptr<tarsel::PlayItemStorage> _playItemStorage;
  std::shared_ptr<platform::DispatchQueue> methodQueue_;  // made on the host's first ask, before any call
};

}  // namespace media_bridge
