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

  // Resolves whether a download session could be made, after marking what an earlier run left unfinished "ABORTED".
  void appStartup(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves whether a downloaded copy plays with no network; rejects "ERROR_INVALID_MAINFEST" for a bad URL.
  void canPlayOffline(std::string manifestUri, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Starts (or restarts) the title's download and resolves true; rejects "ERROR_DOWNLOADING" for a bad URL or no session
  // or task.
  void download(std::string manifestUri, std::optional<std::string> licenseUri, std::optional<std::string> certificate,
                std::string title, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves the free space for the app's important data, in MiB.
  void getAvailableStorageSizeMB(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves "HIGHEST".
  void getMaxDownloadQuality(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves the title's recorded status, or null when it has no record.
  void getStatus(std::string manifestUri, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resolves the manifest URI of every recorded title.
  void getStored(platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Asks for licence requestId again, until its retries run out and the title becomes "ERROR_DOWNLOADING_LICENSE".
  void notifyFailureToRenewLicense(std::string requestId, std::string error);
  // Suspends the title's download and resolves true; resolves false when it has none under way.
  void pause(std::string manifestUri, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Resumes the title's download and resolves true; resolves false when there is none.
  void resume(std::string manifestUri, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Cancels or deletes the title's download and record, resolving whether it had one; rejects "ERROR_DELETING" when its
  // files stay.
  void remove(std::string manifestUri, platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Asks anew for every key of a downloaded title and resolves true; rejects "ERROR_DOWNLOADING" for a bad URL or no
  // keys recorded.
  void renew(std::string manifestUri, std::string licenseUri, std::string certificate,
             platform::PromiseResolver resolve, platform::PromiseRejecter reject);
  // Answers licence request requestId with the licence server's answer (base64), stored with the download.
  void setLicense(std::string requestId, std::string license);

 private:
  const std::shared_ptr<tarsel::PlayItemStorage> _playItemStorage;
  std::shared_ptr<platform::DispatchQueue> methodQueue_;  // made on the host's first ask, before any call
};

}  // namespace media_bridge
