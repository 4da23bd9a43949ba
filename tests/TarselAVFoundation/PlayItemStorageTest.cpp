/*
 * Tests PlayItemStorage and DownloadStore, which keep the record of offline downloads as a
 * dictionary keyed by manifest URI under "downloadedAssets" in user defaults, run downloads
 * through a simulated asset download session, and send status, licence-request and progress
 * callbacks. The first fixture works on the store alone in a temporary home; it uses relaunch to
 * read what reached the property-list file and file stamps to see whether the file was written at
 * all. The download fixture serves HLS fixtures from a loopback server and answers licence
 * requests with a simulated licence server. The launch suites start the app over stores left
 * broken or unreadable and over download folders reached through links, checking what the start-up
 * clean-up keeps, sets aside and logs. The last test spawns this program as a child, kills it
 * mid-download and checks that the next run aborts the title and keeps no partial segment.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "TarselAVFoundation/DownloadStore.h"
#include "TarselAVFoundation/FairPlayKeySessionManager.h"
#include "TarselAVFoundation/PlayItemStorage.h"
#include "platform/AVFoundation/AVAssetDownloadPackage.h"
#include "platform/AVFoundation/AVAssetDownloadStorage.h"
#include "platform/AVFoundation/AVURLAsset.h"
#include "platform/Simulation/LicenseServer.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Foundation/NSURLError.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/UserDefaults.h"
#include "tests/support/FixturePath.h"
#include "tests/support/HeldProgressReports.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/OffMain.h"
#include "tests/support/TemporaryHome.h"

using namespace platform;
using tarsel::DownloadStatusData;
using tarsel::DownloadStore;
using tarsel::PlayItemStorage;

namespace tarsel {
// googletest finds PrintTo through argument-dependent lookup, so it must live in the namespace of
// DownloadStatusData; a failing comparison then prints the URI, new status, old status and whether
// an error came with it.
void PrintTo(const DownloadStatusData& record, std::ostream* out) {
  *out << record.manifestUri << " " << record.newStatus.value_or("<none>") << " <- "
       << record.oldStatus.value_or("<none>") << (record.error ? " with error" : "");
}
}  // namespace tarsel

namespace {

constexpr char kUri[] = "https://cdn.example.com/title/master.m3u8";
constexpr char kOtherUri[] = "https://cdn.example.com/other/master.m3u8";
// A download location as the store keeps it, relative to the home directory.
constexpr char kLocation[] = "Library/AssetDownloads/title_1A2B.movpkg";
constexpr char kStoredInventoryId[] = "keys.example.com/title/sd";
// A licence file name as the store keeps it; the file itself lives in the documents directory.
constexpr char kLicenseName[] = "0F8FAD5B-D9CB-469F-A165-70867728950E.key";

// Identifies one version of a file: an atomic rewrite makes a new inode.
struct FileStamp {
  ino_t inode = 0;
  timespec modified{};
  // Equal only when the inode and the modification time both match to the nanosecond, so an atomic
  // rewrite of identical bytes still shows as a change.
  bool operator==(const FileStamp& other) const {
    return inode == other.inode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

// Answers the all-zero stamp when the file cannot be stat'ed, so two looks at a missing file
// compare equal.
FileStamp stampOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return {status.st_ino, status.st_mtim};
}

class PlayItemStorageTest : public ::testing::Test {
 protected:
  // Made in the constructor body, when the temporary home member is already in place.
  PlayItemStorageTest() { storage = makeStorage(); }

  // Only the status callback is given; licence requests and progress are not wanted in these
  // tests.
  std::shared_ptr<PlayItemStorage> makeStorage() {
    return PlayItemStorage::make(
        "RNOfflineDownload",
        [this](const DownloadStatusData& record) {
          std::lock_guard lock(recordsMutex);
          records.push_back(record);
          // Notes whether each report ran on the storage queue; the tests expect false, meaning
          // reports are sent after the storage task, not from inside it.
          reportedOnStorageQueue.push_back(DownloadStore::queue()->isCurrent());
        },
        nullptr, nullptr);
  }

  // Also clears the queue flags, so a test that needs them copies reportedOnStorageQueue before
  // calling this.
  std::vector<DownloadStatusData> takeRecords() {
    std::lock_guard lock(recordsMutex);
    reportedOnStorageQueue.clear();
    return std::exchange(records, {});
  }

  // A store as an earlier run left it on disk.
  static void seed(const Dictionary& store) {
    UserDefaults::standard()->set("downloadedAssets", Value(store));
    // Written out at once, so the run under test reads it from the file as a later launch would.
    UserDefaults::standard()->synchronize();
  }

  // What a relaunched app reads from the property-list file.
  Dictionary onDisk() {
    // Relaunching drops the in-memory defaults, so what follows shows only what the file holds.
    home.relaunch();
    return UserDefaults::standard()->dictionary("downloadedAssets").value_or(Dictionary());
  }

  // The file once every change made so far is written: it moves only when something was stored.
  FileStamp storeStamp() const {
    // Synchronising first flushes pending changes; the stamp then moves only if one of them was
    // actually written.
    UserDefaults::standard()->synchronize();
    return stampOf(UserDefaults::standard()->plistPath());
  }

  static std::string homePath(const std::string& relative) {
    return FileManager::defaultManager().homeDirectory() + "/" + relative;
  }

  // Creates the parent folders as needed; an ASSERT failing here returns only from this helper,
  // and the test then continues.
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
  // One flag per entry of records, in the same order.
  std::vector<bool> reportedOnStorageQueue;
  std::shared_ptr<PlayItemStorage> storage;
};

// What prepareEntry makes for a URI the store does not hold.
Dictionary newEntry() { return {{"status", "QUEUED"}, {"licenses", Dictionary()}, {"retryCounter", 0}}; }

TEST_F(PlayItemStorageTest, PrepareEntryCreatesAQueuedEntryOnceAndReportsItAfterTheStorageTask) {
  // The first prepareEntry creates the entry, writes it and reports QUEUED with no old status.
  EXPECT_EQ(Value(storage->prepareEntry(kUri)), Value(newEntry()));
  EXPECT_EQ(Value(onDisk()), Value(Dictionary{{kUri, newEntry()}}));
  // Copied now, because takeRecords clears the flags.
  std::vector<bool> onQueue = reportedOnStorageQueue;
  EXPECT_EQ(takeRecords(), (std::vector<DownloadStatusData>{{kUri, "QUEUED", std::nullopt, nullptr}}));
  EXPECT_EQ(onQueue, std::vector<bool>{false});

  // A second prepareEntry for the same URI returns the same entry, reports nothing and leaves the
  // file as it was.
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
  // Both paths move the older licenseLocation/licenseinventory pair into the licenses dictionary;
  // only prepareEntry also adds retryCounter.
  const std::vector<Case> cases = {
      {"prepareEntry", [](PlayItemStorage& storage) { storage.prepareEntry(kUri); }, true},
      {"reconcileEntries", [](PlayItemStorage&) { DownloadStore::reconcileEntries(); }, false},
  };
  // The package file exists, so reconcileEntries keeps the entry instead of dropping it as gone.
  makeFile(kLocation);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Reseeded per case, so each path starts from the same legacy entry.
    seed({{kUri, Dictionary{{"status", "DOWNLOADED"},
                            {"downloadLocation", kLocation},
                            {"licenseLocation", kLicenseName},
                            {"licenseinventory", kStoredInventoryId},
                            {"title", "Kept as it was"}}}});
    test.migrate(*storage);
    // The legacy keys are gone, the unrelated title key is kept, and the inventory id now maps to
    // the licence file name.
    Dictionary expected{{"status", "DOWNLOADED"},
                        {"downloadLocation", kLocation},
                        {"title", "Kept as it was"},
                        {"licenses", Dictionary{{kStoredInventoryId, kLicenseName}}}};
    if (test.addsRetryCounter) expected.set("retryCounter", 0);
    EXPECT_EQ(Value(onDisk()), Value(Dictionary{{kUri, expected}}));
    // The migrated name resolves to that file in the documents directory.
    EXPECT_EQ(DownloadStore::licenseFileURL(kStoredInventoryId),
              FileManager::defaultManager().documentsDirectory().appendingPathComponent(kLicenseName));
    // A migration reports no status change.
    EXPECT_TRUE(takeRecords().empty());
  }
}

TEST_F(PlayItemStorageTest, AnEntryWithoutLicensesReachesTheStoreOnlyThroughAChangingUpdate) {
  seed({{kUri, Dictionary{{"status", "ABORTED"}, {"note", 7}}}});
  FileStamp before = storeStamp();

  // prepareEntry fills in licenses and retryCounter in its answer but does not write them when the
  // entry already exists.
  Dictionary prepared = storage->prepareEntry(kUri);
  Dictionary expected{{"status", "ABORTED"}, {"note", 7}, {"licenses", Dictionary()}, {"retryCounter", 0}};
  EXPECT_EQ(Value(prepared), Value(expected));
  EXPECT_EQ(storeStamp(), before);

  // The added retryCounter counts as a change, so the whole entry is written; the status did not
  // change, so nothing is reported.
  storage->updateEntry(kUri, prepared, nullptr);
  EXPECT_EQ(Value(onDisk()), Value(Dictionary{{kUri, expected}}));
  EXPECT_TRUE(takeRecords().empty());
}

TEST_F(PlayItemStorageTest, SetStatusStoresAndReportsOnlyARealChange) {
  seed({{kUri, Dictionary{{"status", "DOWNLOADING"}, {"licenses", Dictionary()}, {"note", "kept"}}}});

  // A real change is written, keeping the entry's other keys, and reported with the old status,
  // after the storage task.
  storage->setStatus(kUri, PlayItemStorage::kDownloadPaused);
  std::vector<bool> onQueue = reportedOnStorageQueue;
  EXPECT_EQ(takeRecords(), (std::vector<DownloadStatusData>{{kUri, "DOWNLOAD_PAUSED", "DOWNLOADING", nullptr}}));
  EXPECT_EQ(onQueue, std::vector<bool>{false});
  EXPECT_EQ(Value(onDisk()),
            Value(Dictionary{
                {kUri, Dictionary{{"status", "DOWNLOAD_PAUSED"}, {"licenses", Dictionary()}, {"note", "kept"}}}}));

  FileStamp before = storeStamp();
  // Setting the same status again, or a status for an unknown URI, writes nothing and reports
  // nothing.
  storage->setStatus(kUri, PlayItemStorage::kDownloadPaused);
  storage->setStatus(kOtherUri, PlayItemStorage::kDownloading);
  EXPECT_TRUE(takeRecords().empty());
  EXPECT_EQ(storeStamp(), before);
  // setStatus does not create an entry for a URI the store does not hold.
  EXPECT_FALSE(onDisk().contains(kOtherUri));
}

TEST_F(PlayItemStorageTest, UpdateEntryStoresOnlyChangesOfStatusLocationOrRetries) {
  struct Case {
    const char* name;
    std::function<void(Dictionary&)> change;
    bool stored;
    bool reported;
  };
  // Changes to licenses or to keys the store does not track are not written; a changed location or
  // retry count is written silently; only a changed status is also reported.
  const std::vector<Case> cases = {
      {"licences only",
       [](Dictionary& entry) {
         entry.set("licenses", Dictionary{{kStoredInventoryId, kLicenseName}});
       },
       false, false},
      {"other key only", [](Dictionary& entry) { entry.set("note", "changed"); }, false, false},
      {"location", [](Dictionary& entry) { entry.set("downloadLocation", kLocation); }, true, false},
      {"retries", [](Dictionary& entry) { entry.set("retryCounter", 1); }, true, false},
      {"status", [](Dictionary& entry) { entry.set("status", "ERROR_NETWORK_FAILURE"); }, true, true},
  };
  // The error passed to updateEntry is the one the status report carries.
  const ErrorPtr error = Error::make("NSURLErrorDomain", -1009);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    seed({{kUri, newEntry()}});
    FileStamp before = storeStamp();
    Dictionary changed = newEntry();
    test.change(changed);

    storage->updateEntry(kUri, changed, error);

    // A written change moves the file stamp; an ignored one leaves the file untouched.
    EXPECT_EQ(storeStamp() != before, test.stored);
    Dictionary stored = onDisk().find(kUri)->asDictionary();
    // When nothing is written the seeded entry stays on disk as it was.
    EXPECT_EQ(Value(stored), Value(test.stored ? changed : newEntry()));
    std::vector<DownloadStatusData> expected;
    if (test.reported) expected.push_back({kUri, "ERROR_NETWORK_FAILURE", "QUEUED", error});
    EXPECT_EQ(takeRecords(), expected);
  }

  // updateEntry does not create an entry for an unknown URI.
  storage->updateEntry(kOtherUri, newEntry(), nullptr);
  EXPECT_FALSE(onDisk().contains(kOtherUri));
  EXPECT_TRUE(takeRecords().empty());
}

TEST_F(PlayItemStorageTest, UpdateEntryKeepsALicenceNameSavedSinceTheEntryWasRead) {
  Dictionary entry = storage->prepareEntry(kUri);
  // The licence name is saved after the caller read the entry, so the caller's copy still has
  // empty licenses.
  DownloadStore::saveLicenseName(kUri, kStoredInventoryId, kLicenseName);
  entry.set("downloadLocation", kLocation);

  // The written entry takes licenses from the store, not from the caller's copy, so the saved name
  // survives while the location change lands.
  storage->updateEntry(kUri, entry, nullptr);

  EXPECT_EQ(Value(*onDisk().find(kUri)->find("licenses")), Value(Dictionary{{kStoredInventoryId, kLicenseName}}));
  EXPECT_EQ(*onDisk().find(kUri)->find("downloadLocation"), Value(kLocation));
}

TEST_F(PlayItemStorageTest, MarkDeletingRemovesTheEntryAndReportsItsLastStatus) {
  seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"licenses", Dictionary()}}}, {kOtherUri, newEntry()}});

  // The entry goes and DELETING is reported with its last stored status; an unknown URI is
  // ignored.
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
  // A location is given only for status DOWNLOADED with a text downloadLocation; a wrong type in
  // either key counts as missing.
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
    seed({{kUri, test.entry}});
    auto location = DownloadStore::downloadedLocation(manifest);
    if (test.located) {
      ASSERT_TRUE(location);
      // The stored relative location is resolved against the home directory.
      EXPECT_EQ(location->path(), homePath(kLocation));
    } else {
      EXPECT_FALSE(location);
    }
  }
  // An entry that is not a dictionary gives no location.
  seed({{kUri, "DOWNLOADED"}});
  EXPECT_FALSE(DownloadStore::downloadedLocation(manifest));
}

TEST_F(PlayItemStorageTest, LicenceFileIsFoundThroughTheFirstEntryHoldingTheInventoryId) {
  const std::string secondName = DownloadStore::newLicenseFileName();
  // Each call makes a new name.
  ASSERT_NE(secondName, DownloadStore::newLicenseFileName());
  // Two entries hold the same inventory id; lookups use the first in store order, the downloaded
  // one.
  seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"licenses", Dictionary{{kStoredInventoryId, kLicenseName}}}}},
        {kOtherUri, Dictionary{{"status", "QUEUED"}, {"licenses", Dictionary{{kStoredInventoryId, secondName}}}}}});
  const URL documents = FileManager::defaultManager().documentsDirectory();

  EXPECT_EQ(DownloadStore::licenseFileURL(kStoredInventoryId), documents.appendingPathComponent(kLicenseName));
  EXPECT_EQ(*DownloadStore::entryForInventoryId(kStoredInventoryId)->find("status"), Value("DOWNLOADED"));
  EXPECT_FALSE(DownloadStore::licenseFileURL("keys.example.com/unknown"));
  EXPECT_FALSE(DownloadStore::entryForInventoryId("keys.example.com/unknown"));

  // Saving a new name into that first entry changes where the licence file is looked for.
  DownloadStore::saveLicenseName(kUri, kStoredInventoryId, secondName);
  EXPECT_EQ(DownloadStore::licenseFileURL(kStoredInventoryId), documents.appendingPathComponent(secondName));
}

TEST_F(PlayItemStorageTest, SaveLicenseNameNeedsAnEntryWithLicenses) {
  // licenses is not a dictionary, so there is nowhere to save the name.
  seed({{kUri, Dictionary{{"status", "QUEUED"}, {"licenses", "not a dictionary"}}}});
  FileStamp before = storeStamp();

  DownloadStore::saveLicenseName(kUri, kStoredInventoryId, kLicenseName);
  // Neither call writes: one entry has unusable licenses, and the other URI is not in the store.
  DownloadStore::saveLicenseName(kOtherUri, kStoredInventoryId, kLicenseName);

  EXPECT_EQ(storeStamp(), before);
  EXPECT_FALSE(DownloadStore::entryForInventoryId(kStoredInventoryId));
}

TEST_F(PlayItemStorageTest, LicenceFileIsReadAndRemovedButItsNameStays) {
  const std::string name = DownloadStore::newLicenseFileName();
  seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"licenses", Dictionary{{kStoredInventoryId, name}}}}}});
  makeFile("Documents/" + name, "persistable key");
  test_support::LogCapture log;

  // The licence is read through the name stored under the inventory id.
  auto bytes = DownloadStore::readLicense(kStoredInventoryId);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->bytes().begin(), bytes->bytes().end()), "persistable key");

  // The file is deleted but the entry keeps the name, so the URL can still be formed.
  DownloadStore::removeLicenseFile(kStoredInventoryId);
  EXPECT_FALSE(FileManager::defaultManager().fileExists(homePath("Documents/" + name)));
  EXPECT_FALSE(DownloadStore::readLicense(kStoredInventoryId));
  EXPECT_EQ(DownloadStore::licenseFileURL(kStoredInventoryId)->lastPathComponent(), name);
  // A successful removal writes nothing to the system log.
  EXPECT_TRUE(log.systemLines().empty()) << log.allText();

  // Removing the now-missing file logs one failure naming the inventory id; an inventory id with
  // no stored name logs nothing.
  DownloadStore::removeLicenseFile(kStoredInventoryId);
  DownloadStore::removeLicenseFile("keys.example.com/unknown");
  ASSERT_EQ(log.systemLines().size(), 1u) << log.allText();
  EXPECT_TRUE(log.systemLines()[0].starts_with("Failed to remove license data for inventoryId " +
                                               std::string(kStoredInventoryId) + " with error Error Domain="))
      << log.allText();
}

TEST_F(PlayItemStorageTest, ReconcileDropsEntriesWhoseFilesAreGoneAndWritesOnlyOnChange) {
  makeFile(kLocation);
  // A downloaded entry whose package exists stays.
  const Dictionary present{{"status", "DOWNLOADED"}, {"downloadLocation", kLocation}, {"licenses", Dictionary()}};
  const Dictionary queued{{"status", "QUEUED"}, {"licenses", Dictionary()}};
  // The other downloaded entry points at a package that was never made; the queued entry has no
  // location to check.
  seed({{kUri, present},
        {kOtherUri, Dictionary{{"status", "DOWNLOADED"},
                               {"downloadLocation", "Library/AssetDownloads/gone.movpkg"},
                               {"licenses", Dictionary()}}},
        {"https://cdn.example.com/queued.m3u8", queued},
        {"https://cdn.example.com/damaged.m3u8", "not an entry"}});

  // Drops the entry whose package is gone and keeps the queued one, which has no package yet.
  DownloadStore::reconcileEntries();
  // The entry that is not a dictionary went aside with the file when the store was first used.
  EXPECT_EQ(Value(onDisk()), Value(Dictionary{{kUri, present}, {"https://cdn.example.com/queued.m3u8", queued}}));

  FileStamp before = storeStamp();
  // Nothing changed the second time, so the file is not rewritten and no status is reported.
  DownloadStore::reconcileEntries();
  EXPECT_EQ(storeStamp(), before);
  EXPECT_TRUE(takeRecords().empty());
}

TEST_F(PlayItemStorageTest, StoreOutlivesARelaunch) {
  storage->prepareEntry(kUri);
  storage->setStatus(kUri, PlayItemStorage::kDownloading);
  DownloadStore::saveLicenseName(kUri, kStoredInventoryId, kLicenseName);
  // Setup reports are discarded; the check below is that reading after the relaunch reports
  // nothing.
  takeRecords();

  home.relaunch();
  // A new storage over the relaunched home reads only what reached the file.
  storage = makeStorage();

  Dictionary expected{
      {"status", "DOWNLOADING"}, {"licenses", Dictionary{{kStoredInventoryId, kLicenseName}}}, {"retryCounter", 0}};
  // The entry comes back with its status, licence name and retry counter.
  EXPECT_EQ(Value(storage->prepareEntry(kUri)), Value(expected));
  EXPECT_EQ(Value(*DownloadStore::entryForInventoryId(kStoredInventoryId)), Value(expected));
  EXPECT_TRUE(takeRecords().empty());
}

// Every change reaches the file with each title in its place and the other titles as they were.
TEST_F(PlayItemStorageTest, ChangesKeepEveryTitleInItsPlaceAndLeaveTheOthersAsTheyWere) {
  // Forty titles keep their place in the file while five different changes each touch one of them.
  auto uri = [](int title) { return "https://cdn.example.com/" + std::to_string(title) + "/master.m3u8"; };
  Dictionary store;
  for (int title = 0; title < 40; ++title) {
    store.set(uri(title), Dictionary{{"status", "DOWNLOADED"}, {"licenses", Dictionary()}, {"title", title}});
  }
  // A damaged entry, dropped when the store is first read.
  store.set(uri(40), "not an entry");
  seed(store);

  storage->setStatus(uri(10), PlayItemStorage::kDownloading);
  Dictionary changed = storage->prepareEntry(uri(20));
  changed.set("status", "ERROR_DOWNLOADING");
  storage->updateEntry(uri(20), changed, nullptr);
  DownloadStore::saveLicenseName(uri(30), kStoredInventoryId, kLicenseName);
  storage->markDeleting(uri(5));
  storage->prepareEntry(kUri);

  // The expected file is the seed with each change applied in place.
  Dictionary expected = store;
  expected.erase(uri(40));  // not a dictionary: set aside with the file when the store was first used
  expected.find(uri(10))->asDictionary().set("status", "DOWNLOADING");
  expected.find(uri(20))->asDictionary().set("status", "ERROR_DOWNLOADING");
  expected.find(uri(30))->asDictionary().set("licenses", Dictionary{{kStoredInventoryId, kLicenseName}});
  expected.erase(uri(5));
  // kUri is new, so it is expected after every seeded title.
  expected.set(kUri, newEntry());
  Dictionary stored = onDisk();
  std::vector<std::string> storedOrder;
  std::vector<std::string> expectedOrder;
  for (const auto& [key, value] : stored) storedOrder.push_back(key);
  for (const auto& [key, value] : expected) expectedOrder.push_back(key);
  // The key order is checked on its own, since the value comparison might not show an order
  // difference.
  EXPECT_EQ(storedOrder, expectedOrder);
  EXPECT_EQ(Value(stored), Value(expected));
}

TEST_F(PlayItemStorageTest, DamagedStoreReadsAsEmptyAndDamagedEntriesAsMissing) {
  // Set without synchronising, so the damaged value is only in memory.
  UserDefaults::standard()->set("downloadedAssets", "not a dictionary");
  int entries = 0;
  // A store that is not a dictionary reads as empty.
  DownloadStore::forEachEntry([&](const std::string&, const Value&) { ++entries; });
  EXPECT_EQ(entries, 0);
  // With no entries, neither call has a status to change or report.
  storage->setStatus(kUri, PlayItemStorage::kDownloading);
  storage->markDeleting(kUri);
  EXPECT_TRUE(takeRecords().empty());

  // One entry is a number and the other has a status that is a number.
  seed({{kUri, 42}, {kOtherUri, Dictionary{{"status", 5}, {"licenses", Dictionary()}}}});
  // The damaged entries are skipped, so no entry holds the inventory id.
  EXPECT_FALSE(DownloadStore::entryForInventoryId(kStoredInventoryId));
  // A status that is not text counts as none, so the change is reported with no old status.
  storage->setStatus(kOtherUri, PlayItemStorage::kDownloading);
  // An entry that is not a dictionary is replaced by a new queued entry, reported like a new one.
  EXPECT_EQ(Value(storage->prepareEntry(kUri)), Value(newEntry()));
  EXPECT_EQ(takeRecords(), (std::vector<DownloadStatusData>{{kOtherUri, "DOWNLOADING", std::nullopt, nullptr},
                                                            {kUri, "QUEUED", std::nullopt, nullptr}}));
}

TEST_F(PlayItemStorageTest, StoredLicenceNamesThatAreNotTheSystemsOwnAreRefused) {
  struct Case {
    Value name;
    bool accepted;
  };
  // Names of the form the store makes are accepted in upper- or lowercase; paths, an empty string,
  // a missing or uppercase extension, another name, and a number are all refused.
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
    seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"licenses", Dictionary{{kStoredInventoryId, test.name}}}}}});
    test_support::LogCapture log;

    // Both calls go through the stored name; a refused name must stop both before any file is
    // reached.
    auto url = DownloadStore::licenseFileURL(kStoredInventoryId);
    DownloadStore::removeLicenseFile(kStoredInventoryId);

    EXPECT_EQ(url.has_value(), test.accepted);
    if (test.accepted) {
      // An accepted name always resolves directly inside the documents directory.
      EXPECT_EQ(url->deletingLastPathComponent(), FileManager::defaultManager().documentsDirectory());
    }
    // No licence file was ever written, so reading fails even for accepted names.
    EXPECT_FALSE(DownloadStore::readLicense(kStoredInventoryId));
    // A refused path naming the preferences file must not have deleted it.
    EXPECT_TRUE(FileManager::defaultManager().fileExists(preferences));
    // Only a refused name that is text is logged; a number is ignored without a line.
    EXPECT_EQ(log.contains("Ignoring stored license file name"), !test.accepted && test.name.isString())
        << log.allText();
  }
}

TEST_F(PlayItemStorageTest, StoredDownloadLocationsOutsideTheDownloadFolderAreRefused) {
  struct Case {
    const char* location;
    bool accepted;
  };
  // A location is accepted only as one component directly inside the download folder, with an
  // optional trailing slash; percent-encoded slashes keep it one component; everything else is
  // refused.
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
      {"Library/AssetDownloads/title.movpkg/media", false},
      {"Library/AssetDownloads/title.movpkg/media/", false},
      {"Library/Preferences", false},
      {"Documents", false},
      {"/Library/AssetDownloads/title.movpkg", false},
  };
  // The home sits two levels inside the temporary one, so a path that escaped it stays in the sandbox.
  const std::string outside = home.path() + "/outside";
  // The home now sits two levels inside the temporary folder, so the witness one level up is still
  // inside it.
  FileManager::defaultManager().setHomeDirectory(outside + "/home");
  // The relaunch makes the defaults use the new home's preferences file.
  home.relaunch();
  const std::string preferences = UserDefaults::standard()->plistPath();
  // A signed manifest URL: its token must stay out of the log.
  const std::string signedUri = std::string(kUri) + "?token=cdn-secret";
  const URL manifest = *URL::fromString(signedUri);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.location);
    // The witnesses are made again in each case, so any deletion a location caused shows in that
    // case.
    makeFile("../witness");
    makeFile("Documents/kept");
    makeFile(std::string(platform::kAssetDownloadsRelativePath) + "/other.movpkg");
    Dictionary entry{{"status", "DOWNLOADED"}, {"downloadLocation", test.location}, {"licenses", Dictionary()}};
    seed({{signedUri, entry}});
    test_support::LogCapture log;

    auto location = DownloadStore::downloadedLocation(manifest);
    DownloadStore::reconcileEntries();
    // Deletion goes through the same location checks as the store.
    bool deleted = PlayItemStorage::deleteDownloadedFile(test.location);

    EXPECT_TRUE(FileManager::defaultManager().fileExists(preferences));
    EXPECT_TRUE(FileManager::defaultManager().fileExists(homePath("Documents/kept")));
    EXPECT_TRUE(FileManager::defaultManager().fileExists(outside + "/witness"));
    if (test.accepted) {
      ASSERT_TRUE(location);
      std::string expectedPath = homePath(test.location);
      // The resolved path has no trailing slash.
      if (expectedPath.ends_with('/')) expectedPath.pop_back();
      EXPECT_EQ(location->path(), expectedPath);
      // The accepted location names a package that does not exist, so deletion finds nothing and
      // reconciliation drops the entry.
      EXPECT_FALSE(deleted);  // nothing was downloaded there, so the entry is also gone
      EXPECT_FALSE(onDisk().contains(signedUri));
    } else {
      EXPECT_FALSE(location);
      EXPECT_FALSE(deleted);
      // A refused location is treated like a missing package and the entry is dropped.
      EXPECT_FALSE(onDisk().contains(signedUri));  // nothing of it can play: reconciled away like a missing file
      // The log names the manifest URI without its query, which must stay out of the log.
      EXPECT_TRUE(log.contains(std::string("outside the download folder for ") + kUri)) << log.allText();
      EXPECT_FALSE(log.contains("cdn-secret")) << log.allText();
    }
  }
}

TEST_F(PlayItemStorageTest, DeleteDownloadedFileRemovesATitleFolder) {
  makeFile(std::string(kLocation) + "/0/segment.ts");
  // The whole title folder goes, including its contents.
  EXPECT_TRUE(PlayItemStorage::deleteDownloadedFile(kLocation));
  EXPECT_FALSE(FileManager::defaultManager().fileExists(homePath(kLocation)));
  // Once it is gone, deleting again answers false.
  EXPECT_FALSE(PlayItemStorage::deleteDownloadedFile(kLocation));
}

TEST_F(PlayItemStorageTest, WritersOnSeveralThreadsLoseNoChange) {
  constexpr int kTitles = 16;
  auto uriOf = [](int title) { return "https://cdn.example.com/" + std::to_string(title) + ".m3u8"; };
  // Entries exist first, so each asynchronous change below updates one that is already there.
  for (int title = 0; title < kTitles; ++title) storage->prepareEntry(uriOf(title));
  std::atomic<int> done{0};
  for (int title = 0; title < kTitles; ++title) {
    // Status changes and licence-name saves for all titles run at once on the global queue.
    DispatchQueue::global()->async([&, title] {
      storage->setStatus(uriOf(title), PlayItemStorage::kDownloading);
      ++done;
    });
    DispatchQueue::global()->async([&, title] {
      DownloadStore::saveLicenseName(uriOf(title), "key/" + std::to_string(title), kLicenseName);
      ++done;
    });
  }
  // Every one of the 2 * kTitles tasks has finished.
  ASSERT_TRUE(test_support::pumpUntil([&] { return done.load() == 2 * kTitles; }));

  Dictionary stored = onDisk();
  for (int title = 0; title < kTitles; ++title) {
    // Both changes to each title survive, so no write overwrote another made at the same time.
    const Value& entry = *stored.find(uriOf(title));
    EXPECT_EQ(*entry.find("status"), Value("DOWNLOADING"));
    EXPECT_EQ(*entry.find("licenses")->find("key/" + std::to_string(title)), Value(kLicenseName));
  }
}

}  // namespace

// MARK: downloads

namespace {

using test_support::LoopbackServer;
using test_support::pumpUntil;

// A licence URI with a query; the tests check that the query never reaches the log.
constexpr char kStoredLicenseUri[] = "https://licence.veltaro.test/fps?token=secret-token";
// The key id of the protected fixture; it serves as both request id and inventory id.
constexpr char kProtectedKey[] = "keys.veltaro.test/protected-title";

// Records the manager's three callbacks, from any thread.
struct DownloadEvents {
  std::mutex mutex;  // guards the lists, written on the main queue and the key sessions' queues
  std::vector<DownloadStatusData> statuses;
  std::vector<tarsel::LicenseRequestData> licenseRequests;
  std::vector<tarsel::DownloadProgressData> progress;

  std::vector<std::string> statusWords(const std::string& uri) {
    std::lock_guard lock(mutex);
    std::vector<std::string> words;
    for (const auto& record : statuses) {
      if (record.manifestUri == uri) words.push_back(record.newStatus.value_or("<none>"));
    }
    return words;
  }
  // The newest report of any URI, or an empty record when none came.
  DownloadStatusData lastStatus() {
    std::lock_guard lock(mutex);
    return statuses.empty() ? DownloadStatusData{} : statuses.back();
  }
  size_t licenseRequestCount() {
    std::lock_guard lock(mutex);
    return licenseRequests.size();
  }
  // at() throws for a missing index, so callers wait for the count first.
  tarsel::LicenseRequestData licenseRequest(size_t index) {
    std::lock_guard lock(mutex);
    return licenseRequests.at(index);
  }
};

// An answer of true, with no failure.
bool answeredTrue(const PlayItemStorage::DownloadResult& result) { return result.ok() && *result; }

class PlayItemStorageDownloadTest : public ::testing::Test {
 protected:
  PlayItemStorageDownloadTest() {
    // Process-wide download state and the key system are reset before the server starts and the
    // storage is made.
    PlayItemStorage::resetProcessState();
    SimulatedKeySystem::shared().reset();
    server.start();
    storage = PlayItemStorage::make(
        "RNOfflineDownload",
        [events = events](const DownloadStatusData& record) {
          std::lock_guard lock(events->mutex);
          events->statuses.push_back(record);
        },
        [events = events](const tarsel::LicenseRequestData& request) {
          std::lock_guard lock(events->mutex);
          events->licenseRequests.push_back(request);
        },
        [events = events](const tarsel::DownloadProgressData& record) {
          std::lock_guard lock(events->mutex);
          events->progress.push_back(record);
        });
  }
  ~PlayItemStorageDownloadTest() override {
    // Pending main-loop work runs first, while the fixture still exists, before the shared state
    // is reset.
    test_support::pumpPending();
    AVAssetDownloadURLSession::setSettings({});
    PlayItemStorage::resetProcessState();
    SimulatedKeySystem::shared().reset();
  }

  std::string certificate() const { return licenseServer.settings().applicationCertificate.base64EncodedString(); }
  // Not synchronised: the storage reads the in-memory defaults.
  static void seed(const Dictionary& store) { UserDefaults::standard()->set("downloadedAssets", Value(store)); }

  // Starts a download as the download module does, off the main thread; answers its completion.
  PlayItemStorage::DownloadResult download(const std::string& uri, std::optional<std::string> licenseUri = std::nullopt) {
    // The completion must run before download returns, since result is read at once.
    return test_support::resultOffMain([&] {
      PlayItemStorage::DownloadResult result = false;
      storage->download(*URL::fromString(uri), licenseUri, "Title", certificate(),
                        [&](PlayItemStorage::DownloadResult answer) { result = answer; });
      return result;
    });
  }

  bool waitForStatus(const std::string& uri, const std::string& status,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // Polls the stored status while pumping the main loop, up to the timeout.
    return pumpUntil([&] { return storage->getStatus(uri) == status; }, timeout);
  }

  // Answers licence request index with a licence of the licence server.
  void answerLicenseRequest(size_t index) {
    // Waits until the request at this index has been recorded.
    ASSERT_TRUE(pumpUntil([&] { return events->licenseRequestCount() > index; }));
    auto request = events->licenseRequest(index);
    auto spc = Data::fromBase64(request.serverPlaybackContext);
    ASSERT_TRUE(spc);
    auto license = licenseServer.handleLicenseRequest(*spc);
    ASSERT_TRUE(license);
    // The licence goes back under the request's own identifier.
    storage->setLicense(request.requestId, license->base64EncodedString());
  }

  std::string downloadsFolder() const { return home.path() + "/" + std::string(platform::kAssetDownloadsRelativePath); }

  // Counts server requests per path, playlists left out, so a segment fetched twice shows up.
  std::map<std::string, int> segmentFetchCounts() const {
    std::map<std::string, int> counts;
    for (const auto& request : server.requests()) {
      if (!request.path.ends_with(".m3u8")) ++counts[request.path];
    }
    return counts;
  }

  test_support::TemporaryHome home;
  LoopbackServer server;
  LicenseServer licenseServer;
  // Shared so the callbacks can hold it past the fixture's lifetime.
  std::shared_ptr<DownloadEvents> events = std::make_shared<DownloadEvents>();
  std::shared_ptr<PlayItemStorage> storage;
};

TEST_F(PlayItemStorageDownloadTest, ClearTitleDownloadsWithProgressAndPlaysWithoutTheServer) {
  // The server's URL for a fixture path, so each test downloads from its own loopback server.
  const std::string uri = server.url("hls/clear/master.m3u8");
  auto result = download(uri);
  EXPECT_TRUE(answeredTrue(result));
  ASSERT_TRUE(waitForStatus(uri, "DOWNLOADED"));
  // A clear title goes through exactly these three statuses.
  EXPECT_EQ(events->statusWords(uri), (std::vector<std::string>{"QUEUED", "DOWNLOADING", "DOWNLOADED"}));
  {
    std::lock_guard lock(events->mutex);
    // Progress is reported, every value between 0 and 1, and the last one is exactly 1.
    ASSERT_FALSE(events->progress.empty());
    for (const auto& record : events->progress) {
      EXPECT_GE(record.progress, 0.0);
      EXPECT_LE(record.progress, 1.0);
    }
    EXPECT_DOUBLE_EQ(events->progress.back().progress, 1.0);
  }
  // A title without keys never asks for a licence.
  EXPECT_EQ(events->licenseRequestCount(), 0u);
  // The stopped server shows the title plays from the downloaded files alone.
  server.stop();
  EXPECT_TRUE(PlayItemStorage::canPlayOffline(*URL::fromString(uri)));
}

TEST_F(PlayItemStorageDownloadTest, AReportSentAfterTheDownloadCompletedLeavesTheTitleDownloaded) {
  // Every report is held between the task deciding it is due and sending it.
  test_support::HeldProgressReports held;
  const std::string uri = server.url("hls/clear/master.m3u8");
  EXPECT_TRUE(answeredTrue(download(uri)));
  ASSERT_TRUE(waitForStatus(uri, "DOWNLOADED"));
  // The held reports are sent only after the title is DOWNLOADED; at least one was held.
  ASSERT_GT(held.sendAll(), 0u);
  test_support::pumpPending();

  EXPECT_EQ(storage->getStatus(uri), "DOWNLOADED");
  // DOWNLOADING never appears, because every progress report came too late to count.
  EXPECT_EQ(events->statusWords(uri), (std::vector<std::string>{"QUEUED", "DOWNLOADED"}));
  EXPECT_TRUE(PlayItemStorage::canPlayOffline(*URL::fromString(uri)));
}

TEST_F(PlayItemStorageDownloadTest, ProtectedTitleAsksForItsKeyAndKeepsItInALicenceFile) {
  const std::string uri = server.url("hls/protected/master.m3u8");
  test_support::LogCapture log;
  // Downloaded with a licence URI, which the licence request must carry.
  EXPECT_TRUE(answeredTrue(download(uri, kStoredLicenseUri)));
  // The licence request is answered, so the download can finish.
  answerLicenseRequest(0);
  ASSERT_TRUE(waitForStatus(uri, "DOWNLOADED"));
  const auto request = events->licenseRequest(0);
  EXPECT_EQ(request.requestId, kProtectedKey);
  EXPECT_EQ(request.inventoryId, kProtectedKey);
  EXPECT_EQ(request.licenseUri, kStoredLicenseUri);
  EXPECT_EQ(events->licenseRequestCount(), 1u);  // the key is named by both renditions, asked for once
  // The licence was written to a licence file for this title.
  EXPECT_TRUE(DownloadStore::readLicense(kProtectedKey, uri));
  server.stop();
  EXPECT_TRUE(PlayItemStorage::canPlayOffline(*URL::fromString(uri)));
  // Neither the query of the licence URI nor the start of the key request data reaches the log.
  EXPECT_FALSE(log.contains("secret-token")) << log.allText();
  EXPECT_FALSE(log.contains(request.serverPlaybackContext.substr(0, 24)));
}

TEST_F(PlayItemStorageDownloadTest, ClearTitleWithALicenceUrlRegistersTheAssetWithItsKeySession) {
  const std::string uri = server.url("hls/clear/master.m3u8");
  test_support::LogCapture log;
  EXPECT_TRUE(answeredTrue(download(uri, kStoredLicenseUri)));
  // A clear title has no inventory id, so the asset is registered with its key session instead.
  EXPECT_TRUE(log.contains("PlayItemStorage.download - Unable to find inventoryId registering key recipient instead"));
  auto pending = storage->keySessionManager()->pendingRequests();
  ASSERT_EQ(pending.size(), 1u);
  // The pending entry has a key session but no inventory id.
  EXPECT_TRUE(pending[0].keySession);
  EXPECT_FALSE(pending[0].inventoryId);
  ASSERT_TRUE(waitForStatus(uri, "DOWNLOADED"));
}

TEST_F(PlayItemStorageDownloadTest, PausedTitleResumesWithoutFetchingASegmentTwice) {
  // One setting takes the first value and no second one, as in the other tests that delay a single
  // segment.
  AVAssetDownloadURLSession::setSettings({1, std::nullopt});
  // The second segment is delayed, so the pause lands between segments.
  server.delayPath("hls/clear/video_high_1.ts", std::chrono::milliseconds(300));
  const std::string uri = server.url("hls/clear/master.m3u8");
  download(uri);
  // The first segment's progress is handled (the title shows as downloading) before the pause.
  ASSERT_TRUE(pumpUntil([&] { return !server.requestsFor("hls/clear/video_high_1.ts").empty(); }));
  ASSERT_TRUE(waitForStatus(uri, "DOWNLOADING"));
  EXPECT_TRUE(storage->pause(uri));
  // Pausing answers true and sets the status at once.
  EXPECT_EQ(storage->getStatus(uri), "DOWNLOAD_PAUSED");
  EXPECT_TRUE(storage->resume(uri));
  ASSERT_TRUE(waitForStatus(uri, "DOWNLOADED"));
  EXPECT_EQ(events->statusWords(uri),
            (std::vector<std::string>{"QUEUED", "DOWNLOADING", "DOWNLOAD_PAUSED", "QUEUED", "DOWNLOADING", "DOWNLOADED"}));
  // Each segment was fetched once: the resumed task kept what the paused one had already fetched.
  for (const auto& [path, count] : segmentFetchCounts()) EXPECT_EQ(count, 1) << path;

  // Without a task nothing is resumed or recorded.
  EXPECT_FALSE(storage->resume(kUri));
  EXPECT_FALSE(storage->pause(kUri));
  // A URI the storage never downloaded has no status.
  EXPECT_FALSE(storage->getStatus(kUri));
}

TEST_F(PlayItemStorageDownloadTest, RemoveDeletesTheFilesThenTheEntryAndKeepsTheLicence) {
  const std::string uri = server.url("hls/protected/master.m3u8");
  download(uri, kStoredLicenseUri);
  answerLicenseRequest(0);
  ASSERT_TRUE(waitForStatus(uri, "DOWNLOADED"));
  const auto location = DownloadStore::downloadedLocation(*URL::fromString(uri));
  ASSERT_TRUE(location);
  const auto licenseFile = DownloadStore::licenseFileURL(kProtectedKey, uri);
  ASSERT_TRUE(licenseFile);

  PlayItemStorage::DownloadResult removed = false;
  storage->remove(uri, [&](PlayItemStorage::DownloadResult result) { removed = result; });
  // The package is deleted before the entry is removed.
  EXPECT_TRUE(answeredTrue(removed));
  EXPECT_FALSE(std::filesystem::exists(location->path()));
  EXPECT_FALSE(storage->getStatus(uri));
  // The last report is DELETING from DOWNLOADED.
  EXPECT_EQ(events->lastStatus(), (DownloadStatusData{uri, "DELETING", "DOWNLOADED", nullptr}));
  // The licence file is kept when the title is removed.
  EXPECT_TRUE(std::filesystem::exists(licenseFile->path()));

  // A title whose files are already gone is removed all the same; an unknown one answers false.
  seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"downloadLocation", kLocation}, {"licenses", Dictionary()}}}});
  storage->remove(kUri, [&](PlayItemStorage::DownloadResult result) { removed = result; });
  EXPECT_TRUE(answeredTrue(removed));
  EXPECT_FALSE(storage->getStatus(kUri));
  storage->remove(kUri, [&](PlayItemStorage::DownloadResult result) { removed = result; });
  // A third removal finds no entry: it answers false without an error.
  ASSERT_TRUE(removed.ok());
  EXPECT_FALSE(*removed);
}

TEST_F(PlayItemStorageDownloadTest, RemovingAnUnfinishedTitleCancelsItsTaskAndItsPartialFilesGo) {
  AVAssetDownloadURLSession::setSettings({1, std::nullopt});
  server.delayPath("hls/clear/video_high_1.ts", std::chrono::milliseconds(300));
  const std::string uri = server.url("hls/clear/master.m3u8");
  download(uri);
  ASSERT_TRUE(pumpUntil([&] { return !server.requestsFor("hls/clear/video_high_1.ts").empty(); }));
  // Paused mid-download, so partial files are in the downloads folder.
  storage->pause(uri);
  const std::string folder = downloadsFolder();
  ASSERT_FALSE(std::filesystem::is_empty(folder));

  PlayItemStorage::DownloadResult removed = false;
  storage->remove(uri, [&](PlayItemStorage::DownloadResult result) { removed = result; });
  EXPECT_TRUE(answeredTrue(removed));
  // DELETING is reported from the paused status.
  EXPECT_EQ(events->lastStatus(), (DownloadStatusData{uri, "DELETING", "DOWNLOAD_PAUSED", nullptr}));
  // The cancelled task's partial files go asynchronously, hence the wait.
  EXPECT_TRUE(pumpUntil([&] { return std::filesystem::is_empty(folder); }));
}

TEST_F(PlayItemStorageDownloadTest, FailuresEndInTheirStatusAfterTheBoundedRestarts) {
  struct Case {
    const char* name;
    std::function<void(LoopbackServer&)> arrange;
    const char* title;
    const char* status;
    int64_t retries;
  };
  // Each case breaks one fetch: a segment, a media playlist, a byte range or the master playlist;
  // each ends in a network failure after five restarts.
  const Case cases[] = {
      {"segment fails", [](LoopbackServer& s) { s.failPath("hls/clear/video_high_1.ts", 500); },
       "hls/clear/master.m3u8", "ERROR_NETWORK_FAILURE", 5},
      {"media playlist 404", [](LoopbackServer& s) { s.failPath("hls/clear/video_high.m3u8", 404); },
       "hls/clear/master.m3u8", "ERROR_NETWORK_FAILURE", 5},
      {"range cut short",
       [](LoopbackServer& s) {
         s.handle("GET", "hls/byterange/audio.mp4", [](const test_support::LoopbackRequest&) {
           // The response claims bytes 11 to 26 of 43, which is 16 bytes, but the body holds 3, so
           // the range arrives cut short.
           return test_support::LoopbackResponse{206, "cut", "video/mp4", {{"Content-Range", "bytes 11-26/43"}}};
         });
       },
       "hls/byterange/master.m3u8", "ERROR_NETWORK_FAILURE", 5},
      {"master 404", [](LoopbackServer& s) { s.failPath("hls/clear/master.m3u8", 404); }, "hls/clear/master.m3u8",
       "ERROR_NETWORK_FAILURE", 5},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // A fresh server per case, so one case's broken path does not affect the next.
    LoopbackServer failing;
    test.arrange(failing);
    failing.start();
    const std::string uri = failing.url(test.title);
    test_support::LogCapture log;
    EXPECT_TRUE(answeredTrue(download(uri)));
    // A longer timeout, since five restarts must finish first.
    ASSERT_TRUE(waitForStatus(uri, test.status, std::chrono::seconds(20))) << storage->getStatus(uri).value_or("none");
    const auto last = events->lastStatus();
    EXPECT_EQ(last.newStatus, test.status);
    ASSERT_TRUE(last.error);
    // The final report carries an error in the URL error domain.
    EXPECT_EQ(last.error->domain(), platform::kNSURLErrorDomain);
    auto entry = UserDefaults::standard()->dictionary("downloadedAssets")->find(uri)->asDictionary();
    // The retry counter in the stored entry shows how many restarts were made.
    EXPECT_EQ(*entry.find("retryCounter"), Value(test.retries));
    EXPECT_TRUE(log.contains("Retry download for network related error"));
    EXPECT_FALSE(log.contains("secret-token"));
    // Every restart continued in the title's one package, which went with the failure.
    EXPECT_TRUE(pumpUntil([&] { return std::filesystem::is_empty(downloadsFolder()); }));
  }
}

TEST_F(PlayItemStorageDownloadTest, RestartContinuesInTheTitlesPackageAndFetchesOnlyWhatIsMissing) {
  AVAssetDownloadURLSession::setSettings({1, std::nullopt});
  // The second segment fails twice, then arrives.
  auto failuresLeft = std::make_shared<std::atomic<int>>(2);
  server.handle("GET", "hls/clear/video_high_1.ts", [failuresLeft](const test_support::LoopbackRequest&) {
    // fetch_sub answers the value before it subtracts: 2 and then 1 give failures, 0 and below
    // give the segment.
    if (failuresLeft->fetch_sub(1) > 0) return test_support::LoopbackResponse{500, "", "video/mp2t", {}};
    return test_support::LoopbackResponse{200, test_support::fixtureText("hls/clear/video_high_1.ts"), "video/mp2t", {}};
  });
  const std::string uri = server.url("hls/clear/master.m3u8");
  download(uri);
  ASSERT_TRUE(waitForStatus(uri, "DOWNLOADED"));
  auto entry = UserDefaults::standard()->dictionary("downloadedAssets")->find(uri)->asDictionary();
  // Two failures mean two restarts.
  EXPECT_EQ(*entry.find("retryCounter"), Value(2));
  const auto packages = FileManager::defaultManager().contentsOfDirectory(downloadsFolder());
  // Both restarts continued in one package, which the entry names.
  ASSERT_EQ(packages.size(), 1u);
  EXPECT_EQ(std::string(kAssetDownloadsRelativePath) + "/" + packages[0], entry.find("downloadLocation")->asString());
  // Only the failing segment was fetched again, 3 times in all; every other one once.
  for (const auto& [path, count] : segmentFetchCounts()) EXPECT_EQ(count, path == "/hls/clear/video_high_1.ts" ? 3 : 1) << path;
  EXPECT_TRUE(PlayItemStorage::canPlayOffline(*URL::fromString(uri)));
}

TEST_F(PlayItemStorageDownloadTest, ServerGoneMidDownloadEndsInANetworkFailure) {
  AVAssetDownloadURLSession::setSettings({1, std::nullopt});
  auto failing = std::make_unique<LoopbackServer>();
  // The second segment is delayed, so the server is destroyed while the download waits for it.
  failing->delayPath("hls/clear/video_high_1.ts", std::chrono::seconds(5));
  failing->start();
  const std::string uri = failing->url("hls/clear/master.m3u8");
  download(uri);
  ASSERT_TRUE(pumpUntil([&] { return !failing->requestsFor("hls/clear/video_high_1.ts").empty(); }));
  failing.reset();
  ASSERT_TRUE(waitForStatus(uri, "ERROR_NETWORK_FAILURE", std::chrono::seconds(20)));
}

TEST_F(PlayItemStorageDownloadTest, RunningOutOfSpaceFailsTheTitleAndKeepsWhatWasComplete) {
  const std::string first = server.url("hls/byterange/master.m3u8");
  download(first);
  ASSERT_TRUE(waitForStatus(first, "DOWNLOADED"));
  // A second value 300 bytes above what the downloads folder holds now, so the next title runs out
  // of space.
  AVAssetDownloadURLSession::setSettings({6, platform::AVAssetDownloadPackage::bytesInDownloadsFolder() + 300});

  const std::string second = server.url("hls/clear/master.m3u8");
  download(second);
  ASSERT_TRUE(waitForStatus(second, "ERROR_INSUFFICIENT_STORAGE_SPACE"));
  // The failure carries ENOSPC as its code.
  EXPECT_EQ(events->lastStatus().error->code(), ENOSPC);
  // The title completed before the space ran out still plays.
  EXPECT_TRUE(PlayItemStorage::canPlayOffline(*URL::fromString(first)));
}

TEST_F(PlayItemStorageDownloadTest, LicenceRequestIsSentAgainFiveTimesThenTheTitleFailsForGood) {
  const std::string uri = server.url("hls/protected/master.m3u8");
  download(uri, kStoredLicenseUri);
  ASSERT_TRUE(pumpUntil([&] { return events->licenseRequestCount() == 1; }));
  // Each reported failure sends the same licence request again, up to five times.
  for (int resend = 1; resend <= 5; ++resend) {
    storage->notifyFailureToRenewLicense(kProtectedKey, "no licence");
    EXPECT_EQ(events->licenseRequestCount(), 1u + resend);
    EXPECT_EQ(events->licenseRequest(resend), events->licenseRequest(0));
  }
  // A sixth failure fails the title.
  storage->notifyFailureToRenewLicense(kProtectedKey, "no licence");
  ASSERT_TRUE(waitForStatus(uri, "ERROR_DOWNLOADING_LICENSE"));
  EXPECT_EQ(events->lastStatus().error->domain(), "LicenseRenewal");
  // Forgotten: it is not sent again, and a late progress report leaves the failure in place.
  storage->notifyFailureToRenewLicense(kProtectedKey, "no licence");
  // The original request plus five resends, and nothing after the title failed.
  EXPECT_EQ(events->licenseRequestCount(), 6u);
  test_support::pumpPending();
  // A late progress report does not replace the failure with a downloading status.
  EXPECT_EQ(storage->getStatus(uri), "ERROR_DOWNLOADING_LICENSE");
}

TEST_F(PlayItemStorageDownloadTest, RenewalReplacesTheKeyOnlyWhenANewLicenceArrives) {
  const std::string uri = server.url("hls/protected/master.m3u8");
  download(uri, kStoredLicenseUri);
  answerLicenseRequest(0);
  ASSERT_TRUE(waitForStatus(uri, "DOWNLOADED"));
  const auto firstKey = DownloadStore::readLicense(kProtectedKey);
  ASSERT_TRUE(firstKey);

  auto renew = [&] {
    PlayItemStorage::DownloadResult result = false;
    storage->renew(*URL::fromString(uri), *URL::fromString(kStoredLicenseUri), certificate(),
                   [&](PlayItemStorage::DownloadResult answer) { result = answer; });
    return result;
  };
  EXPECT_TRUE(answeredTrue(renew()));
  // Renewal sends a second licence request.
  ASSERT_TRUE(pumpUntil([&] { return events->licenseRequestCount() == 2; }));
  for (int report = 0; report < 6; ++report) storage->notifyFailureToRenewLicense(kProtectedKey, "down");
  // Six failures: five resends, from 2 to 7 requests, and the sixth gives up.
  EXPECT_EQ(events->licenseRequestCount(), 7u);
  // The failed renewal left the stored licence as it was.
  EXPECT_EQ(DownloadStore::readLicense(kProtectedKey), firstKey);
  ASSERT_TRUE(waitForStatus(uri, "ERROR_DOWNLOADING_LICENSE"));

  EXPECT_TRUE(answeredTrue(renew()));
  // The second renewal's request is index 7, the first after the seven so far.
  answerLicenseRequest(7);
  // A new licence replaces the stored key.
  ASSERT_TRUE(pumpUntil([&] { return DownloadStore::readLicense(kProtectedKey) != firstKey; }));

  PlayItemStorage::DownloadResult unknown = false;
  storage->renew(*URL::fromString(kOtherUri), *URL::fromString(kStoredLicenseUri), certificate(),
                 [&](PlayItemStorage::DownloadResult answer) { unknown = answer; });
  ASSERT_FALSE(unknown.ok());
  // A URI with no stored inventory id answers an error naming that.
  EXPECT_EQ(*unknown.error(), tarsel::TarselRuntimeError("Could not find inventory id", "ERROR_DOWNLOADING"));
}

TEST_F(PlayItemStorageDownloadTest, StartUpAbortsEveryUnfinishedTitle) {
  // One title is downloaded, one is downloading, one has failed, and one has no status.
  seed({{"a", Dictionary{{"status", "DOWNLOADED"}}},
        {"b", Dictionary{{"status", "DOWNLOADING"}}},
        {"c", Dictionary{{"status", "ERROR_NETWORK_FAILURE"}}},
        {"d", Dictionary{{"retryCounter", 1}}}});
  // Every title that is neither downloaded nor without status is reported ABORTED.
  EXPECT_TRUE(storage->appStartup());
  EXPECT_EQ(events->statusWords("b"), std::vector<std::string>{"ABORTED"});
  EXPECT_EQ(events->statusWords("c"), std::vector<std::string>{"ABORTED"});
  EXPECT_EQ(storage->getStatus("a"), "DOWNLOADED");
  // The entry without a status still has none.
  EXPECT_FALSE(storage->getStatus("d"));
}

TEST_F(PlayItemStorageDownloadTest, StartUpRemovesOnlyTheUnrecordedPackagesThisHomeMade) {
  const std::string prefix = std::string(kAssetDownloadsRelativePath) + "/";
  ASSERT_EQ(FileManager::defaultManager().createDirectory(downloadsFolder(), true), nullptr);
  {
    // A package another home's session made, copied in.
    test_support::TemporaryHome other;
    ASSERT_EQ(AVAssetDownloadPackage(prefix + "Other_5.movpkg").create(*URL::fromString(kUri)), nullptr);
    // Moved into this home's downloads folder, where it is found as an unrecorded package.
    std::filesystem::rename(other.path() + "/" + prefix + "Other_5.movpkg", downloadsFolder() + "/Other_5.movpkg");
  }
  // Two packages are recorded, one downloaded and one unfinished; Retry_3 is made but recorded
  // nowhere.
  seed({{"a", Dictionary{{"status", "DOWNLOADED"}, {"downloadLocation", prefix + "Done_1.movpkg"}}},
        {"b", Dictionary{{"status", "DOWNLOADING"}, {"downloadLocation", prefix + "Left_2.movpkg"}}}});
  for (const char* name : {"Done_1.movpkg", "Left_2.movpkg", "Retry_3.movpkg"}) {
    ASSERT_EQ(AVAssetDownloadPackage(prefix + name).create(*URL::fromString(kUri)), nullptr);
  }
  // An earlier version's package carries no marker.
  ASSERT_EQ(FileManager::defaultManager().createDirectory(downloadsFolder() + "/Earlier_4.movpkg/media", true), nullptr);

  EXPECT_TRUE(storage->appStartup());
  // The aborted title keeps its files until it is removed; only the unnamed package this home made goes.
  ASSERT_TRUE(pumpUntil([&] { return !std::filesystem::exists(downloadsFolder() + "/Retry_3.movpkg"); }));
  // Kept are the recorded packages, the package without a marker, and the package of another home.
  EXPECT_EQ(FileManager::defaultManager().contentsOfDirectory(downloadsFolder()),
            (std::vector<std::string>{"Done_1.movpkg", "Earlier_4.movpkg", "Left_2.movpkg", "Other_5.movpkg"}));
}

TEST_F(PlayItemStorageDownloadTest, StartUpKeepsEveryPackageOfADownloadFolderReachedThroughALink) {
  const std::string target = home.outsideFolder() + "/AssetDownloads";
  ASSERT_EQ(FileManager::defaultManager().createDirectory(target + "/Theirs_2.movpkg/media", true), nullptr);
  ASSERT_EQ(FileManager::defaultManager().createDirectory(home.path() + "/Library", true), nullptr);
  // The downloads folder itself is a link to a folder outside the home.
  std::filesystem::create_directory_symlink(target, downloadsFolder());
  // Made by this home's session through the link, and recorded nowhere, as is the other.
  const std::string prefix = std::string(kAssetDownloadsRelativePath) + "/";
  ASSERT_EQ(AVAssetDownloadPackage(prefix + "Mine_1.movpkg").create(*URL::fromString(kUri)), nullptr);
  test_support::LogCapture log;

  EXPECT_TRUE(storage->appStartup());
  // Clean-up gives up on a linked folder and keeps everything, unrecorded packages included.
  ASSERT_TRUE(pumpUntil([&] { return log.contains("Keeping the unrecorded download packages"); })) << log.allText();
  EXPECT_EQ(FileManager::defaultManager().contentsOfDirectory(target),
            (std::vector<std::string>{"Mine_1.movpkg", "Theirs_2.movpkg"}));
  // The package stays whole, its marker file included.
  EXPECT_TRUE(std::filesystem::exists(target + "/Mine_1.movpkg/Info.plist"));
  EXPECT_TRUE(std::filesystem::exists(target + "/Theirs_2.movpkg/media"));
}

TEST_F(PlayItemStorageDownloadTest, RemoveNeverDeletesWhatALinkPointsAt) {
  const std::string outside = home.outsideFolder();
  const std::string prefix = std::string(kAssetDownloadsRelativePath) + "/";
  for (const char* folder : {"/victim/media", "/title/media"}) {
    ASSERT_EQ(FileManager::defaultManager().createDirectory(outside + folder, true), nullptr);
  }
  ASSERT_EQ(FileManager::defaultManager().createDirectory(downloadsFolder(), true), nullptr);
  // A package-named link inside the downloads folder, pointing outside the home.
  std::filesystem::create_directory_symlink(outside, downloadsFolder() + "/Link.movpkg");
  struct Case {
    std::string location;
    bool refused;  // else the link goes as a link
  };
  // A location deeper than a package is refused; a location naming the link itself deletes only
  // the link.
  const std::vector<Case> cases = {
      // Deeper than a package folder: no location the session records.
      {prefix + "Link.movpkg/victim", true},
      {prefix + "Link.movpkg", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.location);
    seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"downloadLocation", test.location}, {"licenses", Dictionary()}}}});
    test_support::LogCapture log;

    PlayItemStorage::DownloadResult removed = false;
    storage->remove(kUri, [&](PlayItemStorage::DownloadResult result) { removed = result; });
    // Both cases answer true and remove the entry, whether the files were deleted or not.
    EXPECT_TRUE(answeredTrue(removed));
    EXPECT_FALSE(storage->getStatus(kUri));
    EXPECT_EQ(std::filesystem::is_symlink(downloadsFolder() + "/Link.movpkg"), test.refused);
    EXPECT_EQ(log.contains("Refusing to delete"), test.refused) << log.allText();
    // The folders the link points at are left untouched in both cases.
    EXPECT_EQ(FileManager::defaultManager().contentsOfDirectory(outside), (std::vector<std::string>{"title", "victim"}));
    EXPECT_TRUE(std::filesystem::exists(outside + "/victim/media"));
  }
}

TEST_F(PlayItemStorageDownloadTest, RemoveRefusesATitleInADownloadFolderReachedThroughALink) {
  const std::string target = home.outsideFolder() + "/AssetDownloads";
  ASSERT_EQ(FileManager::defaultManager().createDirectory(target + "/Title_1.movpkg/media", true), nullptr);
  ASSERT_EQ(FileManager::defaultManager().createDirectory(home.path() + "/Library", true), nullptr);
  // The downloads folder is a link, so any title inside it is reached through the link.
  std::filesystem::create_directory_symlink(target, downloadsFolder());
  const std::string location = std::string(kAssetDownloadsRelativePath) + "/Title_1.movpkg";
  seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"downloadLocation", location}, {"licenses", Dictionary()}}}});
  test_support::LogCapture log;

  PlayItemStorage::DownloadResult removed = false;
  storage->remove(kUri, [&](PlayItemStorage::DownloadResult result) { removed = result; });
  // The removal fails with an error naming the URI, unlike a refused location inside the folder.
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(*removed.error(), tarsel::TarselRuntimeError("Failed to delete for " + std::string(kUri), "ERROR_DELETING"));
  EXPECT_TRUE(log.contains("a folder on its way is a symbolic link")) << log.allText();
  EXPECT_TRUE(std::filesystem::exists(target + "/Title_1.movpkg/media"));
  // The entry stays, with its status, because its files were not deleted.
  EXPECT_EQ(storage->getStatus(kUri), "DOWNLOADED");
}

// A store that records the package Kept_1.movpkg.
Value recordedStore() {
  return Dictionary{{kUri, Dictionary{{"status", "DOWNLOADED"},
                                      {"downloadLocation", std::string(kAssetDownloadsRelativePath) + "/Kept_1.movpkg"},
                                      {"licenses", Dictionary()}}}};
}

// A launch over a home whose download store an earlier run left unusable on disk.
class PlayItemStorageLaunchTest : public ::testing::Test {
 protected:
  // Process-wide download state is reset, so each launch starts fresh.
  PlayItemStorageLaunchTest() { PlayItemStorage::resetProcessState(); }
  ~PlayItemStorageLaunchTest() override {
    // Pending main-loop work runs before the state is reset again.
    test_support::pumpPending();
    PlayItemStorage::resetProcessState();
  }

  std::string preferences() const { return home.path() + "/Library/Preferences"; }
  std::string plistPath() const { return preferences() + "/app.plist"; }
  std::string downloadsFolder() const { return home.path() + "/" + std::string(kAssetDownloadsRelativePath); }

  // Makes, as this home's session does, the package of one downloaded title and one that a killed run
  // left behind; answers the bytes of a defaults file whose store holds downloads.
  Data makePackagesAndStore(const Value& downloads) {
    for (const char* name : {"Kept_1.movpkg", "Left_2.movpkg"}) {
      const std::string location = std::string(kAssetDownloadsRelativePath) + "/" + name;
      EXPECT_EQ(AVAssetDownloadPackage(location).create(*URL::fromString(kUri)), nullptr);
    }
    EXPECT_EQ(FileManager::defaultManager().createDirectory(preferences(), true), nullptr);
    // A binary property list holding the download store and one unrelated setting, which later
    // launches read back.
    return *PropertyListSerialization::data(Dictionary{{"downloadedAssets", downloads}, {"otherSetting", 7}},
                                            PropertyListSerialization::Format::binary);
  }

  // Starts the app's downloads as a launch does; answers whether the launch clean-up said it kept every
  // package, and why.
  bool launchKeepsEveryPackage(const test_support::LogCapture& log, const std::string& why) {
    // The relaunch makes the defaults read the file just left on disk.
    home.relaunch();
    auto storage = PlayItemStorage::make("RNOfflineDownload", nullptr, nullptr, nullptr);
    EXPECT_TRUE(storage->appStartup());
    // The clean-up's reason line: a fixed start, then the path and the cause it gives.
    const std::string line = "Keeping every download package, recorded or not: " + why;
    bool said = pumpUntil([&] { return log.contains(line); });
    EXPECT_TRUE(said) << line << "\n" << log.allText();
    // Both packages remain, recorded and unrecorded alike.
    EXPECT_EQ(FileManager::defaultManager().contentsOfDirectory(downloadsFolder()),
              (std::vector<std::string>{"Kept_1.movpkg", "Left_2.movpkg"}));
    return said;
  }

  // Full paths of the preferences files set aside by a launch, found by the prefix of their names.
  std::vector<std::string> setAside() const {
    std::vector<std::string> names;
    for (const auto& name : FileManager::defaultManager().contentsOfDirectory(preferences())) {
      if (name.starts_with("app.plist.corrupt-")) names.push_back(preferences() + "/" + name);
    }
    return names;
  }

  test_support::TemporaryHome home;
};

struct BrokenStore {
  std::string name;
  // Leaves the store broken at path; store holds the bytes of a whole one.
  std::function<void(const std::string& path, const Data& store)> make;
  std::string reason;  // as the launch clean-up gives it, after the file's path
  bool keptAsItWas;    // the file set aside holds what the broken store held
};

// Names the test parameter in failure output by its case name.
void PrintTo(const BrokenStore& store, std::ostream* out) { *out << store.name; }

class PlayItemStorageBrokenStoreTest : public PlayItemStorageLaunchTest,
                                       public ::testing::WithParamInterface<BrokenStore> {};

TEST_P(PlayItemStorageBrokenStoreTest, LaunchKeepsEveryPackageSaysWhyAndSetsTheStoreAside) {
  const BrokenStore& broken = GetParam();
  // The packages are made first, then the store is broken in place.
  broken.make(plistPath(), makePackagesAndStore(recordedStore()));
  std::vector<uint8_t> before;
  // For stores that are real files, their bytes are kept to compare with the file set aside.
  if (broken.keptAsItWas) before = FileManager::defaultManager().contents(plistPath())->bytes();
  test_support::LogCapture log;

  // The first launch names the broken file and its cause.
  ASSERT_TRUE(launchKeepsEveryPackage(log, plistPath() + " " + broken.reason));
  auto aside = setAside();
  // Exactly one file was set aside.
  ASSERT_EQ(aside.size(), 1u) << log.allText();
  if (broken.keptAsItWas) {
    EXPECT_EQ(FileManager::defaultManager().contents(aside[0])->bytes(), before);
  }
  // The next launch reads a store made anew, which the one set aside may know more than.
  EXPECT_TRUE(launchKeepsEveryPackage(log, aside[0] + " is a store set aside earlier, which may record them"));
}

// An ASSERT here returns only from this helper.
void writeBytes(const std::string& path, const Data& bytes) {
  ASSERT_EQ(FileManager::defaultManager().write(path, bytes, true), nullptr);
}

// ::symlink answers 0 on success.
void makeLink(const std::string& target, const std::string& path) { ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0); }

INSTANTIATE_TEST_SUITE_P(
    , PlayItemStorageBrokenStoreTest,
    ::testing::Values(
        BrokenStore{"CutShort",
                    [](const std::string& path, const Data& store) {
                      auto bytes = store.bytes();
                      // Half the bytes of a whole binary property list, so it no longer parses.
                      writeBytes(path, Data(std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)));
                    },
                    "could not be read (", true},
        BrokenStore{"DownloadsAreAString",
                    [](const std::string& path, const Data&) {
                      // A parsable file whose download store is a string.
                      writeBytes(path, *PropertyListSerialization::data(Dictionary{{"downloadedAssets", "titles"}},
                                                                        PropertyListSerialization::Format::binary));
                    },
                    "holds a download store that is not a dictionary", true},
        BrokenStore{"AnEntryIsANumber",
                    [](const std::string& path, const Data&) {
                      Dictionary downloads = recordedStore().asDictionary();
                      // One whole entry and one that is a number.
                      downloads.set(kOtherUri, 42);
                      writeBytes(path, *PropertyListSerialization::data(Dictionary{{"downloadedAssets", downloads}},
                                                                        PropertyListSerialization::Format::binary));
                    },
                    "holds a download entry that is not a dictionary, for " + std::string(kOtherUri), true},
        BrokenStore{"DanglingLink", [](const std::string& path, const Data&) { makeLink(path + ".gone", path); },
                    "could not be read (a link to no file)", false},
        BrokenStore{"LinkLoop", [](const std::string& path, const Data&) { makeLink(path, path); },
                    "could not be read (a link loop)", false},
        BrokenStore{"NamedPipe", [](const std::string& path, const Data&) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                    "could not be read (not a file but a named pipe)", false},
        BrokenStore{"LinkToADevice", [](const std::string& path, const Data&) { makeLink("/dev/zero", path); },
                    "could not be read (not a file but a device)", false}),
    [](const ::testing::TestParamInfo<BrokenStore>& info) { return info.param.name; });

// The launch clean-up still removes what no record names once the store is read whole, through a link too.
TEST_F(PlayItemStorageLaunchTest, StoreReachedThroughALinkIsReadAndTheCleanUpRuns) {
  const std::string target = home.path() + "/elsewhere.plist";
  // The real store lives in another file of the home and is reached through a link at the
  // preferences path.
  writeBytes(target, makePackagesAndStore(recordedStore()));
  makeLink(target, plistPath());
  home.relaunch();
  auto storage = PlayItemStorage::make("RNOfflineDownload", nullptr, nullptr, nullptr);
  EXPECT_TRUE(storage->appStartup());
  // Clean-up runs through the link and removes the unrecorded package.
  EXPECT_TRUE(pumpUntil([&] { return FileManager::defaultManager().contentsOfDirectory(downloadsFolder()).size() == 1; }));
  EXPECT_EQ(FileManager::defaultManager().contentsOfDirectory(downloadsFolder()), std::vector<std::string>{"Kept_1.movpkg"});
  // The unrelated setting is read through the link too.
  EXPECT_EQ(UserDefaults::standard()->integer("otherSetting"), 7);
}

// Preferences the system will not let the app read are left as they are: not taken for an empty
// store, not written over.
TEST_F(PlayItemStorageLaunchTest, UnreadablePreferencesKeepEveryPackageAndAreNotWrittenOver) {
  // chmod does not stop the superuser from reading, so the test would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "no permission keeps the superuser from reading";
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "file");
    const Data store = makePackagesAndStore(recordedStore());
    writeBytes(plistPath(), store);
    // The locked path is either the preferences folder or the file itself.
    const std::string locked = folder ? preferences() : plistPath();
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    test_support::LogCapture log;

    bool kept = launchKeepsEveryPackage(log, plistPath() + " could not be opened (Permission denied)");
    // A change to the store after the failed read must not be written over the unreadable file.
    DownloadStore::prepareEntry(kOtherUri);
    UserDefaults::standard()->synchronize();
    // Permissions are restored before the checks that may stop the test, so the home can still be
    // cleaned up.
    ASSERT_EQ(::chmod(locked.c_str(), folder ? 0700 : 0600), 0);
    ASSERT_TRUE(kept);
    // The file still holds exactly the bytes written before the lock.
    EXPECT_EQ(FileManager::defaultManager().contents(plistPath()), store);
    EXPECT_TRUE(setAside().empty());
    // The store logs that it is not writing the file it could not read.
    EXPECT_TRUE(log.contains("UserDefaults: not writing " + plistPath())) << log.allText();
  }
}

TEST_F(PlayItemStorageDownloadTest, StoredTitlesAreReconciledWhenTheSessionHoldsNoTask) {
  // The downloaded entry names a package that was never made; the queued entry needs no package.
  seed({{kUri, Dictionary{{"status", "DOWNLOADED"}, {"downloadLocation", kLocation}}},
        {kOtherUri, Dictionary{{"status", "QUEUED"}}}});
  std::optional<std::vector<std::string>> stored;
  // The answer comes back asynchronously, after the stored titles are reconciled against the
  // files.
  storage->getStored([&](std::vector<std::string> uris) { stored = std::move(uris); });
  ASSERT_TRUE(pumpUntil([&] { return stored.has_value(); }));
  // Only the queued title remains; the downloaded one lost its package.
  EXPECT_EQ(*stored, std::vector<std::string>{kOtherUri});
}

TEST_F(PlayItemStorageDownloadTest, ProgressStaysBetweenZeroAndOneWhenNothingIsExpectedYet) {
  // The master playlist is delayed, so the task has loaded nothing when the report is given by
  // hand.
  server.delayPath("hls/clear/master.m3u8", std::chrono::milliseconds(500));
  const std::string uri = server.url("hls/clear/master.m3u8");
  storage->prepareEntry(uri);
  auto session = storage->getAssetDownloadSession();
  auto asset = std::make_shared<platform::AVURLAsset>(*URL::fromString(uri));
  auto task = session->aggregateAssetDownloadTaskWithURLAsset(asset, {}, "t", std::nullopt, std::nullopt);
  task->resume();
  // A loaded range with an expected range of zero length: progress must come out as 0, not a
  // division by zero.
  storage->didLoadTimeRange(session, task, {{CMTime::zero(), CMTime::make(10, 1)}}, {CMTime::zero(), CMTime::zero()},
                            nullptr);
  std::lock_guard lock(events->mutex);
  ASSERT_EQ(events->progress.size(), 1u);
  EXPECT_EQ(events->progress[0].progress, 0.0);
  task->cancel();
}

TEST_F(PlayItemStorageDownloadTest, ProgressCountsOnlyWhileTheTaskRunsAndShowsTheTitleDownloading) {
  // The task fetches nothing meanwhile, so only the report given by hand counts.
  server.delayPath("hls/clear/master.m3u8", std::chrono::seconds(5));  // the task fetches nothing meanwhile
  const std::string uri = server.url("hls/clear/master.m3u8");
  using State = platform::AVAggregateAssetDownloadTask::State;
  struct Case {
    const char* stored;
    State state;
    bool reported;
    const char* status;
  } cases[] = {
      {"QUEUED", State::running, true, "DOWNLOADING"},
      {"DOWNLOAD_PAUSED", State::running, true, "DOWNLOADING"},  // downloaded again while paused: a new task runs
      {"ERROR_NETWORK_FAILURE", State::running, true, "ERROR_NETWORK_FAILURE"},
      {"ERROR_DOWNLOADING_LICENSE", State::running, true, "ERROR_DOWNLOADING_LICENSE"},
      {"DOWNLOAD_PAUSED", State::suspended, false, "DOWNLOAD_PAUSED"},
      {"QUEUED", State::suspended, false, "QUEUED"},
      // A report that comes late, after the task completed, leaves a finished title finished.
      {"DOWNLOADED", State::completed, false, "DOWNLOADED"},
  };
  auto session = storage->getAssetDownloadSession();
  for (const Case& test : cases) {
    // The state is shown as its number in the trace.
    SCOPED_TRACE(std::string(test.stored) + " " + std::to_string(static_cast<int>(test.state)));
    // Each case seeds retryCounter 1, which a progress report carries as its retries.
    seed({{uri, Dictionary{{"status", test.stored}, {"licenses", Dictionary()}, {"retryCounter", 1}}}});
    {
      std::lock_guard lock(events->mutex);
      events->progress.clear();
    }
    auto asset = std::make_shared<platform::AVURLAsset>(*URL::fromString(uri));
    auto task = session->aggregateAssetDownloadTaskWithURLAsset(asset, {}, "t", std::nullopt, std::nullopt);
    if (test.state == State::running) task->resume();
    if (test.state == State::completed) {
      // A cancelled task is the way to reach the completed state here.
      task->cancel();
      ASSERT_TRUE(pumpUntil([&] { return task->state() == State::completed; }));
    }
    // One second loaded of four expected, reported by hand for this task.
    storage->didLoadTimeRange(session, task, {{CMTime::zero(), CMTime::make(1, 1)}},
                              {CMTime::zero(), CMTime::make(4, 1)}, nullptr);
    {
      std::lock_guard lock(events->mutex);
      ASSERT_EQ(events->progress.size(), test.reported ? 1u : 0u);
      if (test.reported) {
        EXPECT_EQ(events->progress[0].retries, 1);
      }
    }
    // Progress on a running task shows a queued or paused title as downloading, and leaves any
    // other status as it was.
    EXPECT_EQ(storage->getStatus(uri), test.status);
    task->cancel();
  }
}

}  // namespace

// MARK: a process killed mid-download

namespace {

// Environment variables through which the parent hands the child its home and title.
constexpr char kChildHomeVariable[] = "VELTARO_KILLED_DOWNLOAD_HOME";
constexpr char kChildTitleVariable[] = "VELTARO_KILLED_DOWNLOAD_TITLE";

// Runs in the child process only: downloads a title into the parent's home until it is killed.
TEST(PlayItemStorageKilledDownloadTest, ChildProcessDownloadsUntilKilled) {
  const char* homePath = std::getenv(kChildHomeVariable);
  const char* title = std::getenv(kChildTitleVariable);
  // In a normal run neither variable is set, so this test does nothing.
  if (!homePath || !title) GTEST_SKIP() << "runs as the child of KilledDownloadLeavesAnAbortedTitleAndNoHalfSegment";
  FileManager::defaultManager().setHomeDirectory(homePath);
  // Defaults are read again from the parent's home.
  UserDefaults::resetStandard();
  AVAssetDownloadURLSession::setSettings({1, std::nullopt});
  auto storage = PlayItemStorage::make("RNOfflineDownload", nullptr, nullptr, nullptr);
  test_support::resultOffMain([&] {
    // No licence URI and no certificate: the fixture title is clear.
    storage->download(*URL::fromString(title), std::nullopt, "Title", std::nullopt, [](auto) {});
    return true;
  });
  // Pumps until the parent kills the process; the timeout only bounds a child left running.
  test_support::pumpUntil([] { return false; }, std::chrono::seconds(60));
}

TEST(PlayItemStorageKilledDownloadTest, KilledDownloadLeavesAnAbortedTitleAndNoHalfSegment) {
  test_support::TemporaryHome home;
  LoopbackServer server;
  server.delayPath("hls/clear/video_high_1.ts", std::chrono::seconds(30));
  server.start();
  const std::string uri = server.url("hls/clear/master.m3u8");

  // The child is this test program again, running only the test above, with the title and home in its environment.
  std::vector<std::string> environment = {std::string(kChildHomeVariable) + "=" + home.path(),
                                          std::string(kChildTitleVariable) + "=" + uri};
  // The parent's own environment follows the two variables, so the child runs like the parent.
  for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // The running program's path, through the Linux proc filesystem.
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=PlayItemStorageKilledDownloadTest.ChildProcessDownloadsUntilKilled";
  // The filter makes the child run only the test above.
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  // Killed once it has written a segment and waits for the next.
  const bool midDownload = pumpUntil(
      [&] {
        // The second segment is delayed 30 seconds, so once asked for, the child is waiting on it.
        if (server.requestsFor("hls/clear/video_high_1.ts").empty()) return false;
        // The child writes its store behind its changes: each look reads the file anew.
        UserDefaults::resetStandard();
        // The store reached the file, so the kill leaves a recorded, unfinished title.
        return UserDefaults::standard()->dictionary("downloadedAssets").has_value();
      },
      std::chrono::seconds(20));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(midDownload) << (server.requestsFor("hls/clear/video_high_1.ts").empty()
                                   ? "the child never asked for the second segment"
                                   : "the child's store never reached its file");
  // The child ended by the signal, not by finishing its test.
  ASSERT_TRUE(WIFSIGNALED(status));

  // A new run: the store parses, and every file that counts is whole.
  home.relaunch();
  const std::filesystem::path downloads = std::filesystem::path(home.path()) / kAssetDownloadsRelativePath;
  // Every segment file present has the full size of its fixture; 0.ts is checked against the first
  // segment, any other against the second.
  for (const auto& file : std::filesystem::recursive_directory_iterator(downloads)) {
    if (!file.is_regular_file() || file.path().extension() != ".ts") continue;
    auto source = test_support::fixtureText("hls/clear/" + std::string(file.path().filename() == "0.ts" ? "video_high_0.ts" : "video_high_1.ts"));
    EXPECT_EQ(std::filesystem::file_size(file.path()), source.size()) << file.path();
  }
  std::vector<DownloadStatusData> records;
  std::mutex recordsMutex;
  auto storage = PlayItemStorage::make(
      "RNOfflineDownload",
      [&](const DownloadStatusData& record) {
        std::lock_guard lock(recordsMutex);
        records.push_back(record);
      },
      nullptr, nullptr);
  // Process state is reset before start-up, as in a fresh process.
  PlayItemStorage::resetProcessState();
  EXPECT_TRUE(storage->appStartup());
  {
    std::lock_guard lock(recordsMutex);
    // Start-up reports exactly one record: the killed title, now ABORTED.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].manifestUri, uri);
    EXPECT_EQ(records[0].newStatus, "ABORTED");
  }
  // An aborted title cannot play offline.
  EXPECT_FALSE(PlayItemStorage::canPlayOffline(*URL::fromString(uri)));
  // The task the session hands back is cancelled, and its partial package goes with it.
  EXPECT_TRUE(pumpUntil([&] { return std::filesystem::is_empty(downloads); }));
  // Reset again so later tests start without this run's state.
  PlayItemStorage::resetProcessState();
}

}  // namespace
