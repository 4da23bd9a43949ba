#include "TarselAVFoundation/PlayItemStorage.h"

#include <utility>

#include "TarselAVFoundation/StoredPathCheck.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/Log.h"
#include "platform/Foundation/UUID.h"
#include "platform/Foundation/UserDefaults.h"

namespace tarsel {
namespace {

using platform::Dictionary;
using platform::URL;
using platform::Value;

constexpr char kDownloadedAssetsKey[] = "downloadedAssets";
constexpr char kStatusKey[] = "status";
constexpr char kRetryCounterKey[] = "retryCounter";
constexpr char kDownloadLocationKey[] = "downloadLocation";
constexpr char kLicensesKey[] = "licenses";
constexpr char kLegacyLicenseLocationKey[] = "licenseLocation";
constexpr char kLegacyLicenseInventoryKey[] = "licenseinventory";

// A value of another type counts as missing, so a damaged store reads as a smaller one.
std::optional<std::string> stringValue(const Dictionary& dictionary, const std::string& key) {
  const Value* value = dictionary.find(key);
  return value && value->isString() ? std::optional<std::string>(value->asString()) : std::nullopt;
}

std::optional<int64_t> integerValue(const Dictionary& dictionary, const std::string& key) {
  const Value* value = dictionary.find(key);
  return value && value->isInteger() ? std::optional<int64_t>(value->asInteger()) : std::nullopt;
}

const Dictionary* dictionaryValue(const Dictionary& dictionary, const std::string& key) {
  const Value* value = dictionary.find(key);
  return value && value->isDictionary() ? &value->asDictionary() : nullptr;
}

void writeDownloadedAssets(Dictionary store) {
  platform::UserDefaults::standard()->set(kDownloadedAssetsKey, Value(std::move(store)));
}

// Gives an entry without "licenses" an empty one, moving a legacy licence into it.
void adoptLegacyLicense(Dictionary& entry) {
  Dictionary licenses;
  const Value* location = entry.find(kLegacyLicenseLocationKey);
  auto inventoryId = stringValue(entry, kLegacyLicenseInventoryKey);
  bool legacy = location && inventoryId;
  if (legacy) licenses.set(*inventoryId, *location);
  entry.set(kLicensesKey, std::move(licenses));
  if (legacy) {
    entry.erase(kLegacyLicenseLocationKey);
    entry.erase(kLegacyLicenseInventoryKey);
  }
}

bool hasLegacyLicense(const Dictionary& entry) {
  return entry.contains(kLegacyLicenseLocationKey) && stringValue(entry, kLegacyLicenseInventoryKey);
}

// The entry's download location when it is one the download session could have announced.
std::optional<std::string> checkedDownloadLocation(const Dictionary& entry, const std::string& manifestUri) {
  auto location = stringValue(entry, kDownloadLocationKey);
  if (!location || StoredPathCheck::isDownloadLocation(*location)) return location;
  platform::NSLog("Ignoring stored downloadLocation \"" + *location + "\" outside the download folder for " +
                  manifestUri);
  return std::nullopt;
}

URL homeDirectoryURL() { return URL::fileURLWithPath(platform::FileManager::defaultManager().homeDirectory()); }

}  // namespace

PlayItemStorage::PlayItemStorage(ConstructionToken, std::string sessionIdentifier, StatusCallback statusCallback,
                                 LicenseCallback licenseCallback, ProgressCallback progressCallback)
    : _sessionIdentifier(std::move(sessionIdentifier)),
      _statusCallback(std::move(statusCallback)),
      _licenseCallback(std::move(licenseCallback)),
      _progressCallback(std::move(progressCallback)) {}

std::shared_ptr<PlayItemStorage> PlayItemStorage::make(std::string sessionIdentifier, StatusCallback statusCallback,
                                                       LicenseCallback licenseCallback,
                                                       ProgressCallback progressCallback) {
  return std::make_shared<PlayItemStorage>(ConstructionToken{}, std::move(sessionIdentifier),
                                           std::move(statusCallback), std::move(licenseCallback),
                                           std::move(progressCallback));
}

std::shared_ptr<platform::DispatchQueue> PlayItemStorage::queue() {
  static const std::shared_ptr<platform::DispatchQueue> storageQueue =
      platform::DispatchQueue::make("com.orvane.PlayItemStorage");
  return storageQueue;
}

Dictionary PlayItemStorage::loadDownloadedAssets() {
  return platform::UserDefaults::standard()->dictionary(kDownloadedAssetsKey).value_or(Dictionary());
}

std::optional<URL> PlayItemStorage::downloadedLocation(const Dictionary& store, const URL& manifestURL) {
  const Dictionary* entry = dictionaryValue(store, manifestURL.absoluteString());
  if (!entry || stringValue(*entry, kStatusKey) != kDownloaded) return std::nullopt;
  auto location = checkedDownloadLocation(*entry, manifestURL.absoluteString());
  if (!location) return std::nullopt;
  return homeDirectoryURL().appendingPathComponent(*location);
}

std::optional<Dictionary> PlayItemStorage::entryForInventoryId(const std::string& inventoryId) {
  return queue()->sync([&]() -> std::optional<Dictionary> {
    for (const auto& [manifestUri, value] : loadDownloadedAssets()) {
      if (!value.isDictionary()) continue;
      const Dictionary* licenses = dictionaryValue(value.asDictionary(), kLicensesKey);
      if (licenses && licenses->contains(inventoryId)) return value.asDictionary();
    }
    return std::nullopt;
  });
}

std::optional<URL> PlayItemStorage::licenseFileURL(const std::string& inventoryId) {
  auto entry = entryForInventoryId(inventoryId);
  if (!entry) return std::nullopt;
  auto licenseName = stringValue(*dictionaryValue(*entry, kLicensesKey), inventoryId);
  if (!licenseName) return std::nullopt;
  if (!StoredPathCheck::isLicenseFileName(*licenseName)) {
    platform::NSLog("Ignoring stored license file name \"" + *licenseName + "\" for inventoryId " + inventoryId);
    return std::nullopt;
  }
  return platform::FileManager::defaultManager().documentsDirectory().appendingPathComponent(*licenseName);
}

std::string PlayItemStorage::newLicenseFileName() { return platform::UUID().uuidString() + ".key"; }

void PlayItemStorage::saveLicenseName(const std::string& manifestUri, const std::string& inventoryId,
                                      const std::string& licenseName) {
  queue()->sync([&] {
    Dictionary store = loadDownloadedAssets();
    const Dictionary* stored = dictionaryValue(store, manifestUri);
    if (!stored || !dictionaryValue(*stored, kLicensesKey)) return;
    Dictionary entry = *stored;
    Dictionary licenses = *dictionaryValue(entry, kLicensesKey);
    licenses.set(inventoryId, licenseName);
    entry.set(kLicensesKey, std::move(licenses));
    store.set(manifestUri, std::move(entry));
    writeDownloadedAssets(std::move(store));
  });
}

std::optional<platform::Data> PlayItemStorage::readLicense(const std::string& inventoryId) {
  auto url = licenseFileURL(inventoryId);
  if (!url) return std::nullopt;
  return platform::FileManager::defaultManager().contents(url->path());
}

void PlayItemStorage::removeLicenseFile(const std::string& inventoryId) {
  auto url = licenseFileURL(inventoryId);
  if (!url) return;
  platform::ErrorPtr error = platform::FileManager::defaultManager().removeItem(url->path());
  if (error) {
    platform::NSLog("Failed to remove license data for inventoryId " + inventoryId + " with error " +
                    error->description());
  }
}

bool PlayItemStorage::deleteDownloadedFile(const std::string& relativePath) {
  if (!StoredPathCheck::isDownloadLocation(relativePath)) {
    platform::NSLog("Refusing to delete \"" + relativePath + "\" outside the download folder");
    return false;
  }
  URL location = homeDirectoryURL().appendingPathComponent(relativePath);
  return platform::FileManager::defaultManager().removeItem(location.path()) == nullptr;
}

void PlayItemStorage::reconcileEntries() {
  queue()->sync([] {
    const Dictionary store = loadDownloadedAssets();
    Dictionary reconciled = store;
    bool changed = false;
    for (const auto& [manifestUri, value] : store) {
      if (!value.isDictionary()) continue;
      const Dictionary& entry = value.asDictionary();
      if (!dictionaryValue(entry, kLicensesKey)) {
        Dictionary current = entry;
        adoptLegacyLicense(current);
        reconciled.set(manifestUri, std::move(current));
        changed = true;
      }
      auto location = checkedDownloadLocation(entry, manifestUri);
      if (location && !platform::FileManager::defaultManager().fileExists(
                          homeDirectoryURL().appendingPathComponent(*location).path())) {
        reconciled.erase(manifestUri);
        changed = true;
      }
    }
    if (changed) writeDownloadedAssets(std::move(reconciled));
  });
}

Dictionary PlayItemStorage::prepareEntry(const std::string& manifestUri) {
  return queue()->sync([&]() -> Dictionary {
    Dictionary store = loadDownloadedAssets();
    if (const Dictionary* stored = dictionaryValue(store, manifestUri)) {
      Dictionary entry = *stored;
      if (dictionaryValue(entry, kLicensesKey)) return entry;
      bool legacy = hasLegacyLicense(entry);
      adoptLegacyLicense(entry);
      entry.set(kRetryCounterKey, 0);
      // Without a legacy licence the copy reaches the store through a later updateEntry.
      if (legacy) {
        store.set(manifestUri, entry);
        writeDownloadedAssets(std::move(store));
      }
      return entry;
    }
    Dictionary entry{{kStatusKey, std::string(kQueued)}, {kLicensesKey, Dictionary()}, {kRetryCounterKey, 0}};
    store.set(manifestUri, entry);
    writeDownloadedAssets(std::move(store));
    // Reported inside the storage task: the callback must not use the store.
    reportStatus({manifestUri, std::string(kQueued), std::nullopt, nullptr});
    return entry;
  });
}

void PlayItemStorage::setStatus(const std::string& manifestUri, std::string_view status) {
  auto record = queue()->sync([&]() -> std::optional<DownloadStatusData> {
    Dictionary store = loadDownloadedAssets();
    const Dictionary* stored = dictionaryValue(store, manifestUri);
    if (!stored) return std::nullopt;
    auto oldStatus = stringValue(*stored, kStatusKey);
    if (oldStatus == status) return std::nullopt;
    Dictionary entry = *stored;
    entry.set(kStatusKey, std::string(status));
    store.set(manifestUri, std::move(entry));
    writeDownloadedAssets(std::move(store));
    return DownloadStatusData{manifestUri, std::string(status), oldStatus, nullptr};
  });
  if (record) reportStatus(*record);
}

void PlayItemStorage::updateEntry(const std::string& manifestUri, const Dictionary& newEntry,
                                  const platform::ErrorPtr& error) {
  auto record = queue()->sync([&]() -> std::optional<DownloadStatusData> {
    Dictionary store = loadDownloadedAssets();
    const Dictionary* stored = dictionaryValue(store, manifestUri);
    if (!stored) return std::nullopt;
    auto oldStatus = stringValue(*stored, kStatusKey);
    auto newStatus = stringValue(newEntry, kStatusKey);
    bool statusChanged = oldStatus != newStatus;
    if (!statusChanged &&
        stringValue(*stored, kDownloadLocationKey) == stringValue(newEntry, kDownloadLocationKey) &&
        integerValue(*stored, kRetryCounterKey) == integerValue(newEntry, kRetryCounterKey)) {
      return std::nullopt;
    }
    Dictionary entry = newEntry;
    // Licence names are saved by their own storage tasks; one saved since the caller read the entry stays.
    if (const Dictionary* licenses = dictionaryValue(*stored, kLicensesKey)) entry.set(kLicensesKey, *licenses);
    store.set(manifestUri, std::move(entry));
    writeDownloadedAssets(std::move(store));
    if (!statusChanged) return std::nullopt;
    return DownloadStatusData{manifestUri, newStatus, oldStatus, error};
  });
  if (record) reportStatus(*record);
}

void PlayItemStorage::markDeleting(const std::string& manifestUri) {
  auto record = queue()->sync([&]() -> std::optional<DownloadStatusData> {
    Dictionary store = loadDownloadedAssets();
    const Dictionary* stored = dictionaryValue(store, manifestUri);
    if (!stored) return std::nullopt;
    DownloadStatusData deleting{manifestUri, std::string(kDeleting), stringValue(*stored, kStatusKey), nullptr};
    store.erase(manifestUri);
    writeDownloadedAssets(std::move(store));
    return deleting;
  });
  if (record) reportStatus(*record);
}

void PlayItemStorage::reportStatus(const DownloadStatusData& record) const {
  if (_statusCallback) _statusCallback(record);
}

}  // namespace tarsel
