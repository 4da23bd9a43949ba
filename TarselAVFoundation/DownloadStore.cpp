/*
 * Keeps the download records: per-title entries held in the user defaults under one key, and the
 * licence files those entries name. Private helpers reach the defaults only through defaults(),
 * which type-checks the stored value once per defaults instance. The public methods wrap their
 * store reads and writes in one synchronous task on queue(), so an entry's read and rewrite happen
 * in the same task. Entries are fetched and written one URI at a time, and only reconcileEntries
 * rebuilds and rewrites the whole store. Stored locations and licence names must pass
 * StoredPathCheck before they become file URLs under the home or Documents directory.
 */
#include "TarselAVFoundation/DownloadStore.h"

#include <utility>
#include <vector>

#include "TarselAVFoundation/PlayItemStorage.h"
#include "TarselAVFoundation/StoredPathCheck.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/UUID.h"
#include "platform/Foundation/UserDefaults.h"

namespace tarsel {
namespace {

using platform::Dictionary;
using platform::dictionaryField;
using platform::integerField;
using platform::stringField;
using platform::URL;
using platform::Value;

constexpr char kDownloadedAssetsKey[] = "downloadedAssets";
// These are the keys of the older entry form, which held a single licence; adoptLegacyLicense
// moves that pair into "licenses".
constexpr char kLegacyLicenseLocationKey[] = "licenseLocation";
constexpr char kLegacyLicenseInventoryKey[] = "licenseinventory";

// A stored value or entry of the wrong type is set aside with the whole file, never dropped unseen.
void setAsideWrongTypes(platform::UserDefaults& defaults) {
  bool wrongStore = false;
  std::vector<std::string> wrongEntries;
  // A null value means nothing is stored under the key, so there is nothing to check or set aside.
  defaults.readObject(kDownloadedAssetsKey, [&](const Value* store) {
    if (!store) return;
    if (!store->isDictionary()) {
      wrongStore = true;
      return;
    }
    for (const auto& [manifestUri, entry] : store->asDictionary()) {
      if (!entry.isDictionary()) wrongEntries.push_back(manifestUri);
    }
  });
  // A store that is not a dictionary is removed whole, so its entries are never looked at one by
  // one.
  if (wrongStore) {
    defaults.setFileAside("holds a download store that is not a dictionary");
    defaults.removeObject(kDownloadedAssetsKey);
  } else if (!wrongEntries.empty()) {
    // Example: three wrong entries give the first URI followed by " and 2 more", while one wrong
    // entry gives the URI alone.
    const size_t others = wrongEntries.size() - 1;
    defaults.setFileAside("holds a download entry that is not a dictionary, for " +
                          URL::stringForLog(wrongEntries.front()) +
                          (others > 0 ? " and " + std::to_string(others) + " more" : ""));
    // Only the wrong entries are removed; the dictionary entries beside them stay in the store.
    for (const auto& manifestUri : wrongEntries) defaults.removeDictionaryEntry(kDownloadedAssetsKey, manifestUri);
  }
}

// The standard defaults, their download store checked once per instance. Used on queue() only.
std::shared_ptr<platform::UserDefaults> defaults() {
  static std::weak_ptr<platform::UserDefaults> checked;  // confined to queue()
  auto standard = platform::UserDefaults::standard();
  // The first call, or a call after the standard instance has changed, fails this comparison and
  // runs the check; later calls on the same instance skip it.
  if (checked.lock() != standard) {
    checked = standard;
    setAsideWrongTypes(*standard);
  }
  return standard;
}

// Replaces the whole store; reconcileEntries is its only caller.
void writeDownloadedAssets(Dictionary store) {
  defaults()->set(kDownloadedAssetsKey, Value(std::move(store)));
}

// The title's entry when the store holds a dictionary under its URI; the rest of the store is not copied.
std::optional<Dictionary> storedEntry(const std::string& manifestUri) {
  auto entry = defaults()->dictionaryEntry(kDownloadedAssetsKey, manifestUri);
  // A non-dictionary value under the URI reads as absent, just like a missing one.
  if (!entry || !entry->isDictionary()) return std::nullopt;
  return std::move(entry->asDictionary());
}

// Walks the store's entries in store order without copying the store, until visit answers true.
void visitEntries(const std::function<bool(const std::string& manifestUri, const Value& entry)>& visit) {
  defaults()->readObject(kDownloadedAssetsKey, [&](const Value* store) {
    if (!store || !store->isDictionary()) return;
    for (const auto& [manifestUri, entry] : store->asDictionary()) {
      // Answering true ends the walk, so the entries after it are not visited.
      if (visit(manifestUri, entry)) return;
    }
  });
}

// Stores the title's entry in its place in the store, leaving the other entries as they are.
void storeEntry(const std::string& manifestUri, Dictionary entry) {
  defaults()->setDictionaryEntry(kDownloadedAssetsKey, manifestUri, Value(std::move(entry)));
}

// Gives an entry without "licenses" an empty one, moving a legacy licence into it.
void adoptLegacyLicense(Dictionary& entry) {
  Dictionary licenses;
  const Value* location = entry.find(kLegacyLicenseLocationKey);
  auto inventoryId = stringField(entry, kLegacyLicenseInventoryKey);
  // Both fields must be present, with the inventory id as a string; otherwise the old fields stay
  // in the entry and "licenses" starts empty.
  bool legacy = location && inventoryId;
  if (legacy) licenses.set(*inventoryId, *location);
  // This replaces any "licenses" already present, so callers use it only on entries that lack one.
  entry.set(DownloadStore::kLicensesKey, std::move(licenses));
  if (legacy) {
    entry.erase(kLegacyLicenseLocationKey);
    entry.erase(kLegacyLicenseInventoryKey);
  }
}

bool hasLegacyLicense(const Dictionary& entry) {
  // This is the same test adoptLegacyLicense uses to decide whether it moves a licence.
  return entry.contains(kLegacyLicenseLocationKey) && stringField(entry, kLegacyLicenseInventoryKey);
}

URL homeDirectoryURL() { return URL::fileURLWithPath(platform::FileManager::defaultManager().homeDirectory()); }

// The entry's download location when it is one the download session could have announced.
std::optional<std::string> checkedDownloadLocation(const Dictionary& entry, const std::string& manifestUri) {
  auto location = stringField(entry, DownloadStore::kDownloadLocationKey);
  // An absent location passes through as none; a present one must pass the download-location
  // check, or it is logged and treated as absent.
  if (!location || StoredPathCheck::isDownloadLocation(*location)) return location;
  platform::NSLog("Ignoring stored downloadLocation \"" + *location + "\" outside the download folder for " +
                  URL::stringForLog(manifestUri));
  return std::nullopt;
}

}  // namespace

std::shared_ptr<platform::DispatchQueue> DownloadStore::queue() {
  // Never destroyed: pool threads may still store statuses while the process exits.
  static const auto* storageQueue =
      new std::shared_ptr<platform::DispatchQueue>(platform::DispatchQueue::make("com.orvane.PlayItemStorage"));
  return *storageQueue;
}

std::optional<std::string> DownloadStore::unreadableReason() {
  return queue()->sync([]() -> std::optional<std::string> {
    // A read problem with the current file is reported before any set-aside file.
    if (auto problem = defaults()->fileProblem()) return problem;
    // A store set aside by an earlier launch may name packages that the one read now does not.
    auto setAside = defaults()->setAsideFiles();
    // Only the first set-aside file is named, even when there are several.
    if (!setAside.empty()) return setAside.front() + " is a store set aside earlier, which may record them";
    return std::nullopt;
  });
}

void DownloadStore::forEachEntry(const std::function<void(const std::string&, const Value&)>& visit) {
  queue()->sync([&] {
    visitEntries([&](const std::string& manifestUri, const Value& entry) {
      visit(manifestUri, entry);
      // Never stops early, so every entry is visited.
      return false;
    });
  });
}

std::optional<URL> DownloadStore::downloadedLocation(const URL& manifestURL) {
  const std::string manifestUri = manifestURL.absoluteString();
  auto location = queue()->sync([&]() -> std::optional<std::string> {
    auto entry = storedEntry(manifestUri);
    // An entry with no string status compares unequal to the downloaded status, so it has no
    // downloaded location.
    if (!entry || stringField(*entry, kStatusKey) != PlayItemStorage::kDownloaded) return std::nullopt;
    return checkedDownloadLocation(*entry, manifestUri);
  });
  if (!location) return std::nullopt;
  // The stored location is relative to the home directory.
  return homeDirectoryURL().appendingPathComponent(*location);
}

std::optional<Dictionary> DownloadStore::entry(const std::string& manifestUri) {
  return queue()->sync([&] { return storedEntry(manifestUri); });
}

std::optional<Dictionary> DownloadStore::entryForInventoryId(const std::string& inventoryId,
                                                             const std::optional<std::string>& manifestUri) {
  auto holdsInventoryId = [&](const Dictionary& entry) {
    const Dictionary* licenses = dictionaryField(entry, kLicensesKey);
    return licenses && licenses->contains(inventoryId);
  };
  return queue()->sync([&]() -> std::optional<Dictionary> {
    if (manifestUri) {
      auto entry = storedEntry(*manifestUri);
      // With a URI, only that title is checked; an entry without the id gives none rather than
      // falling back to a search of the whole store.
      return entry && holdsInventoryId(*entry) ? entry : std::nullopt;
    }
    std::optional<Dictionary> found;
    visitEntries([&](const std::string&, const Value& value) {
      // Only the matching entry is copied, and once one is found the walk stops at that first
      // match in store order.
      if (value.isDictionary() && holdsInventoryId(value.asDictionary())) found = value.asDictionary();
      return found.has_value();
    });
    return found;
  });
}

std::optional<URL> DownloadStore::licenseFileURL(const std::string& inventoryId,
                                                 const std::optional<std::string>& manifestUri) {
  auto entry = entryForInventoryId(inventoryId, manifestUri);
  if (!entry) return std::nullopt;
  // entryForInventoryId returns only entries whose "licenses" is a dictionary holding the id, so
  // that field is present here; its value may still not be a string.
  auto licenseName = stringField(*dictionaryField(*entry, kLicensesKey), inventoryId);
  if (!licenseName) return std::nullopt;
  // A name that fails the check is never joined to the Documents directory.
  if (!StoredPathCheck::isLicenseFileName(*licenseName)) {
    platform::NSLog("Ignoring stored license file name \"" + *licenseName + "\" for inventoryId " + inventoryId);
    return std::nullopt;
  }
  return platform::FileManager::defaultManager().documentsDirectory().appendingPathComponent(*licenseName);
}

// A fresh UUID keeps each name distinct; the ".key" extension is added after it.
std::string DownloadStore::newLicenseFileName() { return platform::UUID().uuidString() + ".key"; }

std::optional<platform::Data> DownloadStore::readLicense(const std::string& inventoryId,
                                                        const std::optional<std::string>& manifestUri) {
  auto url = licenseFileURL(inventoryId, manifestUri);
  if (!url) return std::nullopt;
  return platform::FileManager::defaultManager().contents(url->path());
}

void DownloadStore::removeLicenseFile(const std::string& inventoryId) {
  // With no manifest URI, this takes the first entry in store order that holds the id.
  auto url = licenseFileURL(inventoryId);
  if (!url) return;
  // A failed removal is only logged, and the caller is not told.
  platform::ErrorPtr error = platform::FileManager::defaultManager().removeItem(url->path());
  if (error) {
    platform::NSLog("Failed to remove license data for inventoryId " + inventoryId + " with error " +
                    error->description());
  }
}

void DownloadStore::saveLicenseName(const std::string& manifestUri, const std::string& inventoryId,
                                    const std::string& licenseName) {
  queue()->sync([&] {
    auto entry = storedEntry(manifestUri);
    // Missing titles and entries without a "licenses" dictionary are left as they are;
    // prepareEntry gives new and legacy entries one.
    if (!entry || !dictionaryField(*entry, kLicensesKey)) return;
    Dictionary licenses = *dictionaryField(*entry, kLicensesKey);
    // This adds the id, or replaces the name it already had.
    licenses.set(inventoryId, licenseName);
    entry->set(kLicensesKey, std::move(licenses));
    storeEntry(manifestUri, std::move(*entry));
  });
}

bool DownloadStore::downloadedFilesExist(const Dictionary& entry, const std::string& manifestUri) {
  auto location = checkedDownloadLocation(entry, manifestUri);
  // The location check runs first, so a rejected location answers false without asking the file
  // system.
  return location &&
         platform::FileManager::defaultManager().fileExists(homeDirectoryURL().appendingPathComponent(*location).path());
}

void DownloadStore::reconcileEntries() {
  queue()->sync([] {
    // Built entry by entry in the store's order, so dropping many entries costs no more than keeping them.
    Dictionary reconciled;
    bool changed = false;
    visitEntries([&](const std::string& manifestUri, const Value& value) {
      // Non-dictionary values are carried over unchanged and do not count as a change.
      if (!value.isDictionary()) {
        reconciled.set(manifestUri, value);
        return false;
      }
      const Dictionary& entry = value.asDictionary();
      // Only entries that name a location are dropped, when its files are missing or the location
      // is rejected; entries without a location are kept.
      if (stringField(entry, kDownloadLocationKey) && !downloadedFilesExist(entry, manifestUri)) {
        changed = true;
        return false;
      }
      if (dictionaryField(entry, kLicensesKey)) {
        reconciled.set(manifestUri, value);
        return false;
      }
      // A legacy entry is copied, brought to the current form and counted as a change, whether or
      // not it held a legacy licence.
      Dictionary current = entry;
      adoptLegacyLicense(current);
      reconciled.set(manifestUri, std::move(current));
      changed = true;
      return false;
    });
    // The store is written only when something changed, and the rebuilt store keeps the surviving
    // entries in their old order.
    if (changed) writeDownloadedAssets(std::move(reconciled));
  });
}

DownloadStore::PreparedEntry DownloadStore::prepareEntry(const std::string& manifestUri) {
  return queue()->sync([&]() -> PreparedEntry {
    if (auto stored = storedEntry(manifestUri)) {
      Dictionary& entry = *stored;
      // An entry already in the current form is returned as stored, with no write and no status
      // change.
      if (dictionaryField(entry, kLicensesKey)) return {std::move(entry), std::nullopt};
      bool legacy = hasLegacyLicense(entry);
      adoptLegacyLicense(entry);
      // The retry counter is reset only when a legacy entry is first brought to the current form.
      entry.set(kRetryCounterKey, 0);
      // Without a legacy licence the copy reaches the store through a later change.
      if (legacy) storeEntry(manifestUri, entry);
      return {std::move(entry), std::nullopt};
    }
    // A new title starts queued, with no licences and no retries; it is stored at once and
    // reported with no old status.
    Dictionary entry{{kStatusKey, std::string(PlayItemStorage::kQueued)}, {kLicensesKey, Dictionary()},
                     {kRetryCounterKey, 0}};
    storeEntry(manifestUri, entry);
    return {std::move(entry), DownloadStatusData{manifestUri, std::string(PlayItemStorage::kQueued), std::nullopt, nullptr}};
  });
}

std::optional<DownloadStatusData> DownloadStore::setStatus(const std::string& manifestUri, std::string_view status) {
  return queue()->sync([&]() -> std::optional<DownloadStatusData> {
    auto entry = storedEntry(manifestUri);
    if (!entry) return std::nullopt;
    auto oldStatus = stringField(*entry, kStatusKey);
    // When the status is the same, nothing is written and nothing is reported; a missing stored
    // status differs from any given one.
    if (oldStatus == status) return std::nullopt;
    entry->set(kStatusKey, std::string(status));
    storeEntry(manifestUri, std::move(*entry));
    return DownloadStatusData{manifestUri, std::string(status), oldStatus, nullptr};
  });
}

std::optional<DownloadStatusData> DownloadStore::changeEntry(const std::string& manifestUri,
                                                             const std::function<void(Dictionary&)>& change,
                                                             const platform::ErrorPtr& error) {
  return queue()->sync([&]() -> std::optional<DownloadStatusData> {
    const auto stored = storedEntry(manifestUri);
    if (!stored) return std::nullopt;
    // change works on a copy, so the stored entry can still be compared with the result.
    Dictionary entry = *stored;
    change(entry);
    auto oldStatus = stringField(*stored, kStatusKey);
    auto newStatus = stringField(entry, kStatusKey);
    bool statusChanged = oldStatus != newStatus;
    // Only status, location and retry count are compared, so a change to other keys alone, such as
    // "licenses", is not stored.
    if (!statusChanged &&
        stringField(*stored, kDownloadLocationKey) == stringField(entry, kDownloadLocationKey) &&
        integerField(*stored, kRetryCounterKey) == integerField(entry, kRetryCounterKey)) {
      return std::nullopt;
    }
    storeEntry(manifestUri, std::move(entry));
    // A change to the location or retry count alone is stored but not reported.
    if (!statusChanged) return std::nullopt;
    return DownloadStatusData{manifestUri, newStatus, oldStatus, error};
  });
}

std::optional<DownloadStatusData> DownloadStore::removeEntry(const std::string& manifestUri) {
  return queue()->sync([&]() -> std::optional<DownloadStatusData> {
    auto stored = storedEntry(manifestUri);
    if (!stored) return std::nullopt;
    // The licence files the entry names are not removed here.
    defaults()->removeDictionaryEntry(kDownloadedAssetsKey, manifestUri);
    // The old status is absent when the entry had no string status.
    return DownloadStatusData{manifestUri, std::string(PlayItemStorage::kDeleting), stringField(*stored, kStatusKey),
                              nullptr};
  });
}

}  // namespace tarsel
