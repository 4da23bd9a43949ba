/*
 * Exposes the offline download store to the script. Each exported method checks its URL strings,
 * calls PlayItemStorage, and resolves or rejects the script's promise, either directly or from the
 * store's completion callback. The store's status, licence-request and progress records come back
 * through callbacks that capture nothing. Each callback turns its record into a dictionary and
 * sends it through whichever module instance initialised last.
 */
#include "media_bridge/RNOfflineDownload.h"

#include "TarselAVFoundation/EncodableRecord.h"
#include "platform/Foundation/URL.h"
#include "platform/ScriptHost/LastCreatedModule.h"
#include "platform/ScriptHost/ScriptEventTable.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"

namespace media_bridge {
namespace {

using namespace platform;
using tarsel::PlayItemStorage;

constexpr char kSessionIdentifier[] = "RNOfflineDownload";
constexpr char kInvalidManifestCode[] = "ERROR_INVALID_MAINFEST";

constexpr char kDownloadProgressEvent[] = "RNOfflineDownload.downloadProgress";
constexpr char kLicenseRequestEvent[] = "RNOfflineDownload.licenseRequest";
constexpr char kStatusChangeEvent[] = "RNOfflineDownload.statusChange";

// The module's events with the constant the script reads for each; the download manager's records
// reach them through its callbacks.
const ScriptEventTable<>& offlineDownloadEvents() {
  // Built once and never freed. The same table gives both the constants the script reads and the
  // event names the module declares, so the two lists cannot drift apart.
  static const auto* table = new ScriptEventTable<>{
      {kDownloadProgressEvent, "EVENT_DOWNLOAD_PROGRESS"},
      {kLicenseRequestEvent, "EVENT_LICENSE_REQUEST"},
      {kStatusChangeEvent, "EVENT_STATUS_CHANGE"},
  };
  return *table;
}

// Settles a promise with a download manager's answer: its boolean, or its error's type and message.
void settle(const PromiseResolver& resolve, const PromiseRejecter& reject, const PlayItemStorage::DownloadResult& result) {
  if (result) {
    resolve(*result);
  } else {
    // The error's type becomes the rejection code and its message the rejection text.
    reject(result.error()->type(), result.error()->message());
  }
}

}  // namespace

SCRIPT_REGISTER_MODULE(RNOfflineDownload);

std::vector<ScriptMethodDescriptor> RNOfflineDownload::scriptMethods() {
  return {
      exportScriptMethod("appStartup:rejecter:", &RNOfflineDownload::appStartup),
      exportScriptMethod("canPlayOffline:resolver:rejecter:", &RNOfflineDownload::canPlayOffline),
      exportScriptMethod("download:licenseUri:certificate:title:resolver:rejecter:", &RNOfflineDownload::download),
      exportScriptMethod("getAvailableStorageSizeMB:rejecter:", &RNOfflineDownload::getAvailableStorageSizeMB),
      exportScriptMethod("getMaxDownloadQuality:rejecter:", &RNOfflineDownload::getMaxDownloadQuality),
      exportScriptMethod("getStatus:resolver:rejecter:", &RNOfflineDownload::getStatus),
      exportScriptMethod("getStored:rejecter:", &RNOfflineDownload::getStored),
      exportScriptMethod("notifyFailureToRenewLicense:error:", &RNOfflineDownload::notifyFailureToRenewLicense),
      exportScriptMethod("pause:resolver:rejecter:", &RNOfflineDownload::pause),
      exportScriptMethod("resume:resolver:rejecter:", &RNOfflineDownload::resume),
      exportScriptMethod("remove:resolver:rejecter:", &RNOfflineDownload::remove),
      exportScriptMethod("renew:licenseUri:certificate:resolver:rejecter:", &RNOfflineDownload::renew),
      exportScriptMethod("setLicense:license:", &RNOfflineDownload::setLicense),
  };
}

// The callbacks capture nothing, so they stay usable whichever module instance the host keeps;
// sendEvent picks the receiver at call time.
RNOfflineDownload::RNOfflineDownload()
    : _playItemStorage(PlayItemStorage::make(
          kSessionIdentifier,
          [](const tarsel::DownloadStatusData& record) { sendEvent(kStatusChangeEvent, Value(tarsel::toDictionary(record))); },
          [](const tarsel::LicenseRequestData& record) { sendEvent(kLicenseRequestEvent, Value(tarsel::toDictionary(record))); },
          [](const tarsel::DownloadProgressData& record) {
            sendEvent(kDownloadProgressEvent, Value(tarsel::toDictionary(record)));
          })) {}

// Records this instance as the receiver of store events once the host has initialised it.
void RNOfflineDownload::moduleDidInitialize() { LastCreatedModule<RNOfflineDownload>::note(*this); }

std::shared_ptr<RNOfflineDownload> RNOfflineDownload::lastCreated() {
  return LastCreatedModule<RNOfflineDownload>::get();
}

void RNOfflineDownload::sendEvent(const std::string& name, Value body) {
  auto module = lastCreated();
  // Events are dropped while no module has initialised or while the last one is not connected to
  // the script.
  if (!module || !module->isConnected()) return;
  module->sendScriptEvent(name, std::move(body));
}

std::shared_ptr<DispatchQueue> RNOfflineDownload::moduleMethodQueue() {
  // Made on first request and reused after that, so every method of this module runs on the same
  // queue.
  if (!methodQueue_) methodQueue_ = DispatchQueue::make("com.orvane.RNOfflineDownload");
  return methodQueue_;
}

Dictionary RNOfflineDownload::moduleConstants() { return offlineDownloadEvents().constants(); }

std::vector<std::string> RNOfflineDownload::supportedEventNames() const { return offlineDownloadEvents().names(); }

// Resolves with what the store's startup returns; the rejecter is unused.
void RNOfflineDownload::appStartup(PromiseResolver resolve, PromiseRejecter) { resolve(_playItemStorage->appStartup()); }

void RNOfflineDownload::canPlayOffline(std::string manifestUri, PromiseResolver resolve, PromiseRejecter reject) {
  auto url = URL::fromString(manifestUri);
  // Only the manifest URL is checked here, and a bad one rejects with the module's own error code.
  if (!url) return reject(kInvalidManifestCode, "Invalid manifest url");
  resolve(PlayItemStorage::canPlayOffline(*url));
}

void RNOfflineDownload::download(std::string manifestUri, std::optional<std::string> licenseUri,
                                 std::optional<std::string> certificate, std::string title, PromiseResolver resolve,
                                 PromiseRejecter reject) {
  auto url = URL::fromString(manifestUri);
  if (!url) return reject(std::string(PlayItemStorage::errorDownloading), "Invalid manifest url, cancelling");
  // A license URI is checked only when given; a missing one is passed on as none.
  if (licenseUri && !URL::fromString(*licenseUri)) {
    return reject(std::string(PlayItemStorage::errorDownloading), "Invalid license url");
  }
  // The store takes the title before the certificate, the reverse of the script method's order.
  _playItemStorage->download(*url, licenseUri, title, certificate,
                             [resolve, reject](PlayItemStorage::DownloadResult result) { settle(resolve, reject, result); });
}

void RNOfflineDownload::getAvailableStorageSizeMB(PromiseResolver resolve, PromiseRejecter) {
  resolve(_playItemStorage->getAvailableStorageSizeMB());
}

// Always answers "HIGHEST" without asking the store.
void RNOfflineDownload::getMaxDownloadQuality(PromiseResolver resolve, PromiseRejecter) { resolve("HIGHEST"); }

void RNOfflineDownload::getStatus(std::string manifestUri, PromiseResolver resolve, PromiseRejecter) {
  auto status = _playItemStorage->getStatus(manifestUri);
  // When the store has no status, the promise resolves with null rather than rejecting.
  resolve(status ? Value(*status) : Value());
}

void RNOfflineDownload::getStored(PromiseResolver resolve, PromiseRejecter) {
  // Resolves later, from the store's callback, with the stored URIs as an array of strings.
  _playItemStorage->getStored([resolve](std::vector<std::string> uris) {
    Array stored;
    for (auto& uri : uris) stored.push_back(Value(std::move(uri)));
    resolve(Value(std::move(stored)));
  });
}

void RNOfflineDownload::notifyFailureToRenewLicense(std::string requestId, std::string error) {
  _playItemStorage->notifyFailureToRenewLicense(requestId, error);
}

void RNOfflineDownload::pause(std::string manifestUri, PromiseResolver resolve, PromiseRejecter) {
  // Pause and resume resolve with the store's return value and never reject.
  resolve(_playItemStorage->pause(manifestUri));
}

void RNOfflineDownload::resume(std::string manifestUri, PromiseResolver resolve, PromiseRejecter) {
  resolve(_playItemStorage->resume(manifestUri));
}

void RNOfflineDownload::remove(std::string manifestUri, PromiseResolver resolve, PromiseRejecter reject) {
  _playItemStorage->remove(manifestUri,
                           [resolve, reject](PlayItemStorage::DownloadResult result) { settle(resolve, reject, result); });
}

void RNOfflineDownload::renew(std::string manifestUri, std::string licenseUri, std::string certificate,
                              PromiseResolver resolve, PromiseRejecter reject) {
  auto manifestURL = URL::fromString(manifestUri);
  // Both URLs are required here, unlike in download, and each failure rejects with the store's
  // download error code.
  if (!manifestURL) return reject(std::string(PlayItemStorage::errorDownloading), "Invalid manifest url");
  auto licenseURL = URL::fromString(licenseUri);
  if (!licenseURL) return reject(std::string(PlayItemStorage::errorDownloading), "Invalid license url");
  _playItemStorage->renew(*manifestURL, *licenseURL, certificate,
                          [resolve, reject](PlayItemStorage::DownloadResult result) { settle(resolve, reject, result); });
}

void RNOfflineDownload::setLicense(std::string requestId, std::string license) {
  _playItemStorage->setLicense(requestId, license);
}

}  // namespace media_bridge
