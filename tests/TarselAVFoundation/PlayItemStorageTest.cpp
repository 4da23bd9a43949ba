#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "TarselAVFoundation/PlayItemStorage.h"
#include "platform/AVFoundation/AVAssetDownloadStorage.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/UserDefaults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/TemporaryHome.h"

using namespace platform;
using tarsel::DownloadStatusData;
using tarsel::PlayItemStorage;

namespace tarsel {
void PrintTo(const DownloadStatusData& record, std::ostream* out) {
  *out << record.manifestUri << " " << record.newStatus.value_or("<none>") << " <- "
       << record.oldStatus.value_or("<none>") << (record.error ? " with error" : "");
}
}  // namespace tarsel

namespace {

constexpr char kUri[] = "https://cdn.example.com/title/master.m3u8";
constexpr char kOtherUri[] = "https://cdn.example.com/other/master.m3u8";
constexpr char kLocation[] = "Library/AssetDownloads/title_1A2B.movpkg";
constexpr char kInventoryId[] = "keys.example.com/title/sd";
constexpr char kLicenseName[] = "0F8FAD5B-D9CB-469F-A165-70867728950E.key";

// Identifies one version of a file: an atomic rewrite makes a new inode.
struct FileStamp {
  ino_t inode = 0;
  timespec modified{};
  bool operator==(const FileStamp& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

FileStamp stampOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {status.st_ino, status.st_mtim};
}

class PlayItemStorageTest : public ::testing::Test {
 protected:
  PlayItemStorageTest() { storage = makeStorage(); }

  std::shared_ptr<PlayItemStorage> makeStorage() {
    return PlayItemStorage::make(
        "RNOfflineDownload",
        [this](const DownloadStatusData& record) {
          std::lock_guard lock(recordsMutex);
          records.push_back(record);
          reportedOnStorageQueue.push_back(PlayItemStorage::queue()->isCurrent());
        },
        nullptr, nullptr);
  }

  std::vector<DownloadStatusData> takeRecords() {
    std::lock_guard lock(recordsMutex);
    reportedOnStorageQueue.clear();
    return std::exchange(records, {});
  }

  static void seed(const Dictionary& store) { UserDefaults::standard()->set("downloadedAssets", Value(store)); }

  // What a relaunched app reads from the property-list file.
  Dictionary onDisk() {
    home.relaunch();
    return UserDefaults::standard()->dictionary("downloadedAssets").value_or(Dictionary());
  }

  FileStamp storeStamp() const { return stampOf(UserDefaults::standard()->plistPath()); }

  static std::string homePath(const std::string& relative) {
    return FileManager::defaultManager().homeDirectory() + "/" + relative;
  }

  void makeFile(const std::string& relative, const std::string& text = "bytes") {
    std::string path = homePath(relative);
    ASSERT_EQ(FileManager::defaultManager().createDirectory(
                  URL::fileURLWithPath(path).deletingLastPathComponent().path(), true),
              nullptr);
    ASSERT_EQ(FileManager::defaultManager().write(path, Data(std::vector<uint8_t>(text.begin(), text.end())), true),
              nullptr);
  }

  test_support::TemporaryHome home;
  std::mutex recordsMutex;  // guards records, filled from the storage queue and from callers' threads
  std::vector<DownloadStatusData> records;
  std::vector<bool> reportedOnStorageQueue;
  std::shared_ptr<PlayItemStorage> storage;
};

Dictionary newEntry() { return {{"status", "QUEUED"}, {"licenses", Dictionary()}, {"retryCounter", 0}}; }

TEST_F(PlayItemStorageTest, PrepareEntryCreatesAQueuedEntryOnceAndReportsItInsideTheStorageTask) {
  EXPECT_EQ(Value(storage->prepareEntry(kUri)), Value(newEntry()));
  EXPECT_EQ(Value(onDisk()), Value(Dictionary{{kUri, newEntry()}}));
  std::vector<bool> onQueue = reportedOnStorageQueue;
  EXPECT_EQ(takeRecords(), (std::vector<DownloadStatusData>{{kUri, "QUEUED", std::nullopt, nullptr}}));
  EXPECT_EQ(onQueue, std::vector<bool>{true});

  FileStamp before = storeStamp();
  EXPECT_EQ(Value(storage->prepareEntry(kUri)), Value(newEntry()));
  EXPECT_TRUE(takeRecords().empty());
  EXPECT_EQ(storeStamp(), before);
}

TEST_F(PlayItemStorageTest, LegacyLicenceMovesIntoLicensesOnPrepareAndOnReconcile) {
  struct Case {
    const char* name;
    std::function<void(PlayItemStorage&)> migrate;
    bool addsRetryCounter;
  };
  const std::vector<Case> cases = {
      {"prepareEntry", [](PlayItemStorage& storage) { storage.prepareEntry(kUri); }, true},
      {"reconcileEntries", [](PlayItemStorage&) { PlayItemStorage::reconcileEntries(); }, false},
  };
  makeFile(kLocation);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    seed({{kUri, Dictionary{{"status", "DOWNLOADED"},
                            {"downloadLocation", kLocation},
                            {"licenseLocation", kLicenseName},
                            {"licenseinventory", kInventoryId},
                            {"title", "Kept as it was"}}}});
    test.migrate(*storage);
    Dictionary expected{{"status", "DOWNLOADED"},
                        {"downloadLocation", kLocation},
                        {"title", "Kept as it was"},
                        {"licenses", Dictionary{{kInventoryId, kLicenseName}}}};
    if (test.addsRetryCounter) expected.set("retryCounter", 0);
    EXPECT_EQ(Value(onDisk()), Value(Dictionary{{kUri, expected}}));
    EXPECT_EQ(PlayItemStorage::licenseFileURL(kInventoryId),
              FileManager::defaultManager().documentsDirectory().appendingPathComponent(kLicenseName));
    EXPECT_TRUE(takeRecords().empty());
  }
}

TEST_F(PlayItemStorageTest, AnEntryWithoutLicensesReachesTheStoreOnlyThroughAChangingUpdate) {
  seed({{kUri, Dictionary{{"status", "ABORTED"}, {"note", 7}}}});
  FileStamp before = storeStamp();

  Dictionary prepared = storage->prepareEntry(kUri);
  Dictionary expected{{"status", "ABORTED"}, {"note", 7}, {"licenses", Dictionary()}, {"retryCounter", 0}};
  EXPECT_EQ(Value(prepared), Value(expected));
  EXPECT_EQ(storeStamp(), before);

  storage->updateEntry(kUri, prepared, nullptr);
  EXPECT_EQ(Value(onDisk()), Value(Dictionary{{kUri, expected}}));
  EXPECT_TRUE(takeRecords().empty());
}

TEST_F(PlayItemStorageTest, SetStatusStoresAndReportsOnlyARealChange) {
  seed({{kUri, Dictionary{{"status", "DOWNLOADING"}, {"licenses", Dictionary()}, {"note", "kept"}}}});

  storage->setStatus(kUri, PlayItemStorage::kDownloadPaused);
  std::vector<bool> onQueue = reportedOnStorageQueue;
  EXPECT_EQ(takeRecords(), (std::vector<DownloadStatusData>{{kUri, "DOWNLOAD_PAUSED", "DOWNLOADING", nullptr}}));
  EXPECT_EQ(onQueue, std::vector<bool>{false});
  EXPECT_EQ(Value(onDisk()),
            Value(Dictionary{
                {kUri, Dictionary{{"status", "DOWNLOAD_PAUSED"}, {"licenses", Dictionary()}, {"note", "kept"}}}}));

  FileStamp before = storeStamp();
  storage->setStatus(kUri, PlayItemStorage::kDownloadPaused);
  storage->setStatus(kOtherUri, PlayItemStorage::kDownloading);
  EXPECT_TRUE(takeRecords().empty());
  EXPECT_EQ(storeStamp(), before);
  EXPECT_FALSE(onDisk().contains(kOtherUri));
}

TEST_F(PlayItemStorageTest, UpdateEntryStoresOnlyChangesOfStatusLocationOrRetries) {
  struct Case {
    const char* name;
    std::function<void(Dictionary&)> change;
    bool stored;
    bool reported;
  };
  const std::vector<Case> cases = {
      {"licences only",
       [](Dictionary& entry) {
         entry.set("licenses", Dictionary{{kInventoryId, kLicenseName}});
       },
       false, false},
      {"other key only", [](Dictionary& entry) { entry.set("note", "changed"); }, false, false},
      {"location", [](Dictionary& entry) { entry.set("downloadLocation", kLocation); }, true, false},
      {"retries", [](Dictionary& entry) { entry.set("retryCounter", 1); }, true, false},
      {"status", [](Dictionary& entry) { entry.set("status", "ERROR_NETWORK_FAILURE"); }, true, true},
  };
  const ErrorPtr error = Error::make("NSURLErrorDomain", -1009);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    seed({{kUri, newEntry()}});
    FileStamp before = storeStamp();
    Dictionary changed = newEntry();
    test.change(changed);

    storage->updateEntry(kUri, changed, error);

    EXPECT_EQ(storeStamp() != before, test.stored);
    Dictionary stored = onDisk().find(kUri)->asDictionary();
    EXPECT_EQ(Value(stored), Value(test.stored ? changed : newEntry()));
    std::vector<DownloadStatusData> expected;
    if (test.reported) expected.push_back({kUri, "ERROR_NETWORK_FAILURE", "QUEUED", error});
    EXPECT_EQ(takeRecords(), expected);
  }

  storage->updateEntry(kOtherUri, newEntry(), nullptr);
  EXPECT_FALSE(onDisk().contains(kOtherUri));
  EXPECT_TRUE(takeRecords().empty());
}

TEST_F(PlayItemStorageTest, UpdateEntryKeepsALicenceNameSavedSinceTheEntryWasRead) {
  Dictionary entry = storage->prepareEntry(kUri);
  PlayItemStorage::saveLicenseName(kUri, kInventoryId, kLicenseName);
  entry.set("downloadLocation", kLocation);

  storage->updateEntry(kUri, entry, nullptr);

  EXPECT_EQ(Value(*onDisk().find(kUri)->find("licenses")), Value(Dictionary{{kInventoryId, kLicenseName}}));
  EXPECT_EQ(*onDisk().find(kUri)->find("downloadLocation"), Value(kLocation));
}

TEST_F(PlayItemStorageTest, MarkDeletingRemovesTheEntryAndReportsItsLastStatus) {
  seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"licenses", Dictionary()}}}, {kOtherUri, newEntry()}});

  storage->markDeleting(kUri);
  storage->markDeleting("https://cdn.example.com/unknown.m3u8");

  EXPECT_EQ(takeRecords(), (std::vector<DownloadStatusData>{{kUri, "DELETING", "DOWNLOADED", nullptr}}));
  EXPECT_EQ(Value(onDisk()), Value(Dictionary{{kOtherUri, newEntry()}}));
}

TEST_F(PlayItemStorageTest, DownloadedLocationOnlyForADownloadedEntryWithALocation) {
  struct Case {
    const char* name;
    Dictionary entry;
    bool located;
  };
  const std::vector<Case> cases = {
      {"downloaded", {{"status", "DOWNLOADED"}, {"downloadLocation", kLocation}}, true},
      {"paused", {{"status", "DOWNLOAD_PAUSED"}, {"downloadLocation", kLocation}}, false},
      {"no location", {{"status", "DOWNLOADED"}}, false},
      {"location not text", {{"status", "DOWNLOADED"}, {"downloadLocation", 3}}, false},
      {"status not text", {{"status", Array{Value("DOWNLOADED")}}, {"downloadLocation", kLocation}}, false},
  };
  const URL manifest = *URL::fromString(kUri);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Dictionary store{{kUri, test.entry}};
    auto location =
        PlayItemStorage::queue()->sync([&] { return PlayItemStorage::downloadedLocation(store, manifest); });
    if (test.located) {
      ASSERT_TRUE(location);
      EXPECT_EQ(location->path(), homePath(kLocation));
    } else {
      EXPECT_FALSE(location);
    }
  }
  EXPECT_FALSE(PlayItemStorage::downloadedLocation(Dictionary{{kUri, "DOWNLOADED"}}, manifest));
}

TEST_F(PlayItemStorageTest, LicenceFileIsFoundThroughTheFirstEntryHoldingTheInventoryId) {
  const std::string secondName = PlayItemStorage::newLicenseFileName();
  ASSERT_NE(secondName, PlayItemStorage::newLicenseFileName());
  seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"licenses", Dictionary{{kInventoryId, kLicenseName}}}}},
        {kOtherUri, Dictionary{{"status", "QUEUED"}, {"licenses", Dictionary{{kInventoryId, secondName}}}}}});
  const URL documents = FileManager::defaultManager().documentsDirectory();

  EXPECT_EQ(PlayItemStorage::licenseFileURL(kInventoryId), documents.appendingPathComponent(kLicenseName));
  EXPECT_EQ(*PlayItemStorage::entryForInventoryId(kInventoryId)->find("status"), Value("DOWNLOADED"));
  EXPECT_FALSE(PlayItemStorage::licenseFileURL("keys.example.com/unknown"));
  EXPECT_FALSE(PlayItemStorage::entryForInventoryId("keys.example.com/unknown"));

  PlayItemStorage::saveLicenseName(kUri, kInventoryId, secondName);
  EXPECT_EQ(PlayItemStorage::licenseFileURL(kInventoryId), documents.appendingPathComponent(secondName));
}

TEST_F(PlayItemStorageTest, SaveLicenseNameNeedsAnEntryWithLicenses) {
  seed({{kUri, Dictionary{{"status", "QUEUED"}, {"licenses", "not a dictionary"}}}});
  FileStamp before = storeStamp();

  PlayItemStorage::saveLicenseName(kUri, kInventoryId, kLicenseName);
  PlayItemStorage::saveLicenseName(kOtherUri, kInventoryId, kLicenseName);

  EXPECT_EQ(storeStamp(), before);
  EXPECT_FALSE(PlayItemStorage::entryForInventoryId(kInventoryId));
}

TEST_F(PlayItemStorageTest, LicenceFileIsReadAndRemovedButItsNameStays) {
  const std::string name = PlayItemStorage::newLicenseFileName();
  seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"licenses", Dictionary{{kInventoryId, name}}}}}});
  makeFile("Documents/" + name, "persistable key");
  test_support::LogCapture log;

  auto bytes = PlayItemStorage::readLicense(kInventoryId);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->bytes().begin(), bytes->bytes().end()), "persistable key");

  PlayItemStorage::removeLicenseFile(kInventoryId);
  EXPECT_FALSE(FileManager::defaultManager().fileExists(homePath("Documents/" + name)));
  EXPECT_FALSE(PlayItemStorage::readLicense(kInventoryId));
  EXPECT_EQ(PlayItemStorage::licenseFileURL(kInventoryId)->lastPathComponent(), name);
  EXPECT_TRUE(log.systemLines().empty()) << log.allText();

  PlayItemStorage::removeLicenseFile(kInventoryId);
  PlayItemStorage::removeLicenseFile("keys.example.com/unknown");
  ASSERT_EQ(log.systemLines().size(), 1u) << log.allText();
  EXPECT_TRUE(log.systemLines()[0].starts_with("Failed to remove license data for inventoryId " +
                                               std::string(kInventoryId) + " with error Error Domain="))
      << log.allText();
}

TEST_F(PlayItemStorageTest, ReconcileDropsEntriesWhoseFilesAreGoneAndWritesOnlyOnChange) {
  makeFile(kLocation);
  const Dictionary present{{"status", "DOWNLOADED"}, {"downloadLocation", kLocation}, {"licenses", Dictionary()}};
  const Dictionary queued{{"status", "QUEUED"}, {"licenses", Dictionary()}};
  seed({{kUri, present},
        {kOtherUri, Dictionary{{"status", "DOWNLOADED"},
                               {"downloadLocation", "Library/AssetDownloads/gone.movpkg"},
                               {"licenses", Dictionary()}}},
        {"https://cdn.example.com/queued.m3u8", queued},
        {"https://cdn.example.com/damaged.m3u8", "not an entry"}});

  PlayItemStorage::reconcileEntries();
  EXPECT_EQ(Value(onDisk()), Value(Dictionary{{kUri, present},
                                              {"https://cdn.example.com/queued.m3u8", queued},
                                              {"https://cdn.example.com/damaged.m3u8", "not an entry"}}));

  FileStamp before = storeStamp();
  PlayItemStorage::reconcileEntries();
  EXPECT_EQ(storeStamp(), before);
  EXPECT_TRUE(takeRecords().empty());
}

TEST_F(PlayItemStorageTest, StoreOutlivesARelaunch) {
  storage->prepareEntry(kUri);
  storage->setStatus(kUri, PlayItemStorage::kDownloading);
  PlayItemStorage::saveLicenseName(kUri, kInventoryId, kLicenseName);
  takeRecords();

  home.relaunch();
  storage = makeStorage();

  Dictionary expected{
      {"status", "DOWNLOADING"}, {"licenses", Dictionary{{kInventoryId, kLicenseName}}}, {"retryCounter", 0}};
  EXPECT_EQ(Value(storage->prepareEntry(kUri)), Value(expected));
  EXPECT_EQ(Value(*PlayItemStorage::entryForInventoryId(kInventoryId)), Value(expected));
  EXPECT_TRUE(takeRecords().empty());
}

TEST_F(PlayItemStorageTest, DamagedStoreReadsAsEmptyAndDamagedEntriesAsMissing) {
  UserDefaults::standard()->set("downloadedAssets", "not a dictionary");
  EXPECT_TRUE(PlayItemStorage::queue()->sync([] { return PlayItemStorage::loadDownloadedAssets(); }).empty());
  storage->setStatus(kUri, PlayItemStorage::kDownloading);
  storage->markDeleting(kUri);
  EXPECT_TRUE(takeRecords().empty());

  seed({{kUri, 42}, {kOtherUri, Dictionary{{"status", 5}, {"licenses", Dictionary()}}}});
  EXPECT_FALSE(PlayItemStorage::entryForInventoryId(kInventoryId));
  storage->setStatus(kOtherUri, PlayItemStorage::kDownloading);
  EXPECT_EQ(Value(storage->prepareEntry(kUri)), Value(newEntry()));
  EXPECT_EQ(takeRecords(), (std::vector<DownloadStatusData>{{kOtherUri, "DOWNLOADING", std::nullopt, nullptr},
                                                            {kUri, "QUEUED", std::nullopt, nullptr}}));
}

TEST_F(PlayItemStorageTest, StoredLicenceNamesThatAreNotTheSystemsOwnAreRefused) {
  struct Case {
    Value name;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {kLicenseName, true},
      {"0f8fad5b-d9cb-469f-a165-70867728950e.key", true},
      {"../Library/Preferences/app.plist", false},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E.key/../../Library/Preferences/app.plist", false},
      {"/etc/passwd", false},
      {"", false},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E.KEY", false},
      {"notes.key", false},
      {7, false},
  };
  const std::string preferences = UserDefaults::standard()->plistPath();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name.description());
    seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"licenses", Dictionary{{kInventoryId, test.name}}}}}});
    test_support::LogCapture log;

    auto url = PlayItemStorage::licenseFileURL(kInventoryId);
    PlayItemStorage::removeLicenseFile(kInventoryId);

    EXPECT_EQ(url.has_value(), test.accepted);
    if (test.accepted) {
      EXPECT_EQ(url->deletingLastPathComponent(), FileManager::defaultManager().documentsDirectory());
    }
    EXPECT_FALSE(PlayItemStorage::readLicense(kInventoryId));
    EXPECT_TRUE(FileManager::defaultManager().fileExists(preferences));
    EXPECT_EQ(log.contains("Ignoring stored license file name"), !test.accepted && test.name.isString())
        << log.allText();
  }
}

TEST_F(PlayItemStorageTest, StoredDownloadLocationsOutsideTheDownloadFolderAreRefused) {
  struct Case {
    const char* location;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {kLocation, true},
      {"Library/AssetDownloads/title.movpkg/", true},
      {"Library/AssetDownloads/a%2F..%2F..", true},
      {"", false},
      {".", false},
      {"..", false},
      {"Library", false},
      {"Library/AssetDownloads", false},
      {"Library/AssetDownloads/", false},
      {"Library/AssetDownloads/..", false},
      {"Library/AssetDownloads/../Preferences", false},
      {"Library/AssetDownloads/../../../witness", false},
      {"Library/AssetDownloads/./title.movpkg", false},
      {"Library/AssetDownloads//title.movpkg", false},
      {"Library/Preferences", false},
      {"Documents", false},
      {"/Library/AssetDownloads/title.movpkg", false},
  };
  // The home sits two levels inside the temporary one, so a path that escaped it stays in the sandbox.
  const std::string outside = home.path() + "/outside";
  FileManager::defaultManager().setHomeDirectory(outside + "/home");
  home.relaunch();
  const std::string preferences = UserDefaults::standard()->plistPath();
  const URL manifest = *URL::fromString(kUri);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.location);
    makeFile("../witness");
    makeFile("Documents/kept");
    makeFile(std::string(platform::kAssetDownloadsRelativePath) + "/other.movpkg");
    Dictionary entry{{"status", "DOWNLOADED"}, {"downloadLocation", test.location}, {"licenses", Dictionary()}};
    seed({{kUri, entry}});
    test_support::LogCapture log;

    auto location = PlayItemStorage::queue()->sync(
        [&] { return PlayItemStorage::downloadedLocation(PlayItemStorage::loadDownloadedAssets(), manifest); });
    PlayItemStorage::reconcileEntries();
    bool deleted = PlayItemStorage::deleteDownloadedFile(test.location);

    EXPECT_TRUE(FileManager::defaultManager().fileExists(preferences));
    EXPECT_TRUE(FileManager::defaultManager().fileExists(homePath("Documents/kept")));
    EXPECT_TRUE(FileManager::defaultManager().fileExists(outside + "/witness"));
    if (test.accepted) {
      ASSERT_TRUE(location);
      std::string expectedPath = homePath(test.location);
      if (expectedPath.ends_with('/')) expectedPath.pop_back();
      EXPECT_EQ(location->path(), expectedPath);
      EXPECT_FALSE(deleted);  // nothing was downloaded there, so the entry is also gone
      EXPECT_FALSE(onDisk().contains(kUri));
    } else {
      EXPECT_FALSE(location);
      EXPECT_FALSE(deleted);
      EXPECT_EQ(Value(onDisk()), Value(Dictionary{{kUri, entry}}));  // kept, as if it had no location
      EXPECT_TRUE(log.contains("outside the download folder")) << log.allText();
    }
  }
}

TEST_F(PlayItemStorageTest, DeleteDownloadedFileRemovesATitleFolder) {
  makeFile(std::string(kLocation) + "/0/segment.ts");
  EXPECT_TRUE(PlayItemStorage::deleteDownloadedFile(kLocation));
  EXPECT_FALSE(FileManager::defaultManager().fileExists(homePath(kLocation)));
  EXPECT_FALSE(PlayItemStorage::deleteDownloadedFile(kLocation));
}

TEST_F(PlayItemStorageTest, WritersOnSeveralThreadsLoseNoChange) {
  constexpr int kTitles = 16;
  auto uriOf = [](int title) { return "https://cdn.example.com/" + std::to_string(title) + ".m3u8"; };
  for (int title = 0; title < kTitles; ++title) storage->prepareEntry(uriOf(title));
  std::atomic<int> done{0};
  for (int title = 0; title < kTitles; ++title) {
    DispatchQueue::global()->async([&, title] {
      storage->setStatus(uriOf(title), PlayItemStorage::kDownloading);
      ++done;
    });
    DispatchQueue::global()->async([&, title] {
      PlayItemStorage::saveLicenseName(uriOf(title), "key/" + std::to_string(title), kLicenseName);
      ++done;
    });
  }
  ASSERT_TRUE(test_support::pumpUntil([&] { return done.load() == 2 * kTitles; }));

  Dictionary stored = onDisk();
  for (int title = 0; title < kTitles; ++title) {
    const Value& entry = *stored.find(uriOf(title));
    EXPECT_EQ(*entry.find("status"), Value("DOWNLOADING"));
    EXPECT_EQ(*entry.find("licenses")->find("key/" + std::to_string(title)), Value(kLicenseName));
  }
}

}  // namespace
