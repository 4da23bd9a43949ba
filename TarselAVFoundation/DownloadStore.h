#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "TarselAVFoundation/DownloadStatusData.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Foundation/Data.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/URL.h"
#include "platform/Foundation/Value.h"

namespace tarsel {

// The download records: the store, a dictionary in the standard user defaults under
// "downloadedAssets" with one entry per title keyed by manifest URI, in the order the titles were
// first stored (the defaults write it behind, crash-safe); and the licence files its entries name,
// in the Documents directory. Each read and change of the store is one synchronous task on queue();
// a change answers with the status change it made, which its caller reports once the task is over.
class DownloadStore {
 public:
  // Keys of an entry.
  static constexpr char kStatusKey[] = "status";
  static constexpr char kRetryCounterKey[] = "retryCounter";
  static constexpr char kDownloadLocationKey[] = "downloadLocation";
  static constexpr char kLicensesKey[] = "licenses";

  // A title's entry as prepareEntry left it, and the status change to report when it was created.
  struct PreparedEntry {
    platform::Dictionary entry;
    std::optional<DownloadStatusData> created;
  };

  // The serial queue on which every read and write of the store runs, as one synchronous task.
  static std::shared_ptr<platform::DispatchQueue> queue();
  // Why the store may not name every download of this run: the defaults file could not be read whole,
  // or was set aside for a store or entry that is not a dictionary (which the store then no longer
  // holds), or a file set aside by an earlier launch is still there. None when the file was read whole,
  // or there was none, and nothing set aside remains.
  static std::optional<std::string> unreadableReason();
  // Calls visit with each stored title and its value, in store order, as one task on queue(); the
  // store is not copied. visit must not use the store.
  static void forEachEntry(const std::function<void(const std::string& manifestUri, const platform::Value& entry)>& visit);
  // The downloaded copy of a title whose entry says "DOWNLOADED", or none.
  static std::optional<platform::URL> downloadedLocation(const platform::URL& manifestURL);
  // The title's entry when the store holds a dictionary under its URI; the rest is not copied.
  static std::optional<platform::Dictionary> entry(const std::string& manifestUri);
  // The first entry, in store order, whose "licenses" hold the inventory id; with a manifest URI,
  // that title's entry when it does. Only the entry found is copied.
  static std::optional<platform::Dictionary> entryForInventoryId(
      const std::string& inventoryId, const std::optional<std::string>& manifestUri = std::nullopt);
  // The licence file recorded for an inventory id, in the Documents directory, or none; with a
  // manifest URI, only that title's entry is looked at.
  static std::optional<platform::URL> licenseFileURL(const std::string& inventoryId,
                                                     const std::optional<std::string>& manifestUri = std::nullopt);
  // A new, unique licence file name.
  static std::string newLicenseFileName();
  // The bytes of the inventory id's licence file (of the title, when given), or none.
  static std::optional<platform::Data> readLicense(const std::string& inventoryId,
                                                   const std::optional<std::string>& manifestUri = std::nullopt);
  // Removes the inventory id's licence file; the entry keeps its name.
  static void removeLicenseFile(const std::string& inventoryId);
  // Records the licence file of an inventory id in the title's entry, when it has "licenses".
  static void saveLicenseName(const std::string& manifestUri, const std::string& inventoryId,
                              const std::string& licenseName);
  // Whether the entry's location names files that are there; a location the store may not name has none.
  static bool downloadedFilesExist(const platform::Dictionary& entry, const std::string& manifestUri);
  // Brings legacy entries to the current form and drops entries whose downloaded files are gone
  // (a location the store may not name counts as gone).
  static void reconcileEntries();

  // The title's entry, created as "QUEUED" when missing; legacy entries are brought to the current form.
  static PreparedEntry prepareEntry(const std::string& manifestUri);
  // Stores a status that differs from the stored one.
  static std::optional<DownloadStatusData> setStatus(const std::string& manifestUri, std::string_view status);
  // Applies change to the title's entry; stores it when its status, location or retry count changed.
  // A status change answers with error.
  static std::optional<DownloadStatusData> changeEntry(const std::string& manifestUri,
                                                       const std::function<void(platform::Dictionary&)>& change,
                                                       const platform::ErrorPtr& error);
  // Removes the title's entry; answers "DELETING" with its last status.
  static std::optional<DownloadStatusData> removeEntry(const std::string& manifestUri);
};

}  // namespace tarsel
