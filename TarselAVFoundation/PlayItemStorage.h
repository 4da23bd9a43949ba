#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TarselAVFoundation/DownloadProgressData.h"
#include "TarselAVFoundation/DownloadStatusData.h"
#include "TarselAVFoundation/LicenseRequestData.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

namespace tarsel {

// Downloads titles for offline viewing and keeps their records: the download store, a dictionary
// in the standard user defaults under "downloadedAssets" keyed by manifest URI, and one licence
// file per persistable content key in the Documents directory.
class PlayItemStorage : public platform::NSObject {
 public:
  using StatusCallback = std::function<void(const DownloadStatusData&)>;
  using LicenseCallback = std::function<void(const LicenseRequestData&)>;
  using ProgressCallback = std::function<void(const DownloadProgressData&)>;

  // Status words of a store entry.
  static constexpr std::string_view kQueued = "QUEUED";
  static constexpr std::string_view kDownloading = "DOWNLOADING";
  static constexpr std::string_view kDownloadPaused = "DOWNLOAD_PAUSED";
  static constexpr std::string_view kDownloaded = "DOWNLOADED";
  static constexpr std::string_view kAborted = "ABORTED";
  // Reported when an entry leaves the store; never stored.
  static constexpr std::string_view kDeleting = "DELETING";
  static constexpr std::string_view errorDeleting = "ERROR_DELETING";
  static constexpr std::string_view errorDownloading = "ERROR_DOWNLOADING";
  static constexpr std::string_view errorDownloadingLicense = "ERROR_DOWNLOADING_LICENSE";
  static constexpr std::string_view errorNetworkFailure = "ERROR_NETWORK_FAILURE";
  static constexpr std::string_view errorInsufficientStorageSpace = "ERROR_INSUFFICIENT_STORAGE_SPACE";
  // The statuses of unfinished downloads.
  static constexpr std::array<std::string_view, 3> inProgressStatuses = {kQueued, kDownloading, kDownloadPaused};

  // A manager whose store changes go to statusCallback; the store is not read yet.
  static std::shared_ptr<PlayItemStorage> make(std::string sessionIdentifier, StatusCallback statusCallback,
                                               LicenseCallback licenseCallback, ProgressCallback progressCallback);

  // The serial queue on which every read and write of the store runs, as one synchronous task.
  static std::shared_ptr<platform::DispatchQueue> queue();
  // The store (empty when absent or not a dictionary). Callers run it on queue().
  static platform::Dictionary loadDownloadedAssets();
  // The downloaded copy of a title whose entry says "DOWNLOADED", or none. Callers run it on queue().
  static std::optional<platform::URL> downloadedLocation(const platform::Dictionary& store,
                                                         const platform::URL& manifestURL);
  // The licence file recorded for an inventory id, in the Documents directory, or none.
  static std::optional<platform::URL> licenseFileURL(const std::string& inventoryId);
  // The first entry, in store order, whose "licenses" hold the inventory id.
  static std::optional<platform::Dictionary> entryForInventoryId(const std::string& inventoryId);
  // A new, unique licence file name.
  static std::string newLicenseFileName();
  // Records the licence file of an inventory id in the title's entry, when it has "licenses".
  static void saveLicenseName(const std::string& manifestUri, const std::string& inventoryId,
                              const std::string& licenseName);
  // The bytes of the inventory id's licence file, or none.
  static std::optional<platform::Data> readLicense(const std::string& inventoryId);
  // Removes the inventory id's licence file; the entry keeps its name.
  static void removeLicenseFile(const std::string& inventoryId);
  // Removes the downloaded file or folder at a path relative to the home directory.
  static bool deleteDownloadedFile(const std::string& relativePath);
  // Brings legacy entries to the current form and drops entries whose downloaded files are gone.
  static void reconcileEntries();

  // The title's entry, created as "QUEUED" (and reported) when missing; legacy entries are brought
  // to the current form.
  platform::Dictionary prepareEntry(const std::string& manifestUri);
  // Stores and reports a status that differs from the stored one.
  void setStatus(const std::string& manifestUri, std::string_view status);
  // Stores newEntry over an existing entry when its status, location or retry count differ; a
  // status change is reported with error.
  void updateEntry(const std::string& manifestUri, const platform::Dictionary& newEntry,
                   const platform::ErrorPtr& error);
  // Removes the title's entry and reports "DELETING".
  void markDeleting(const std::string& manifestUri);

 private:
  struct ConstructionToken {};

 public:
  PlayItemStorage(ConstructionToken, std::string sessionIdentifier, StatusCallback statusCallback,
                  LicenseCallback licenseCallback, ProgressCallback progressCallback);

 private:
  void reportStatus(const DownloadStatusData& record) const;

  // Set once in the constructor and only read afterwards, from any thread.
  const std::string _sessionIdentifier;
  const StatusCallback _statusCallback;
  const LicenseCallback _licenseCallback;
  const ProgressCallback _progressCallback;
};

}  // namespace tarsel
