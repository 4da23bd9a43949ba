/*
 * Tests FairPlayKeySessionManager, which answers its sessions' content-key requests through a
 * licence-request delegate and keeps download keys as licence files in DownloadStore. The fixture
 * gives each test a temporary home, a simulated licence server, a PlayItemStorage entry for the
 * manifest and a RecordingLicenseDelegate. It also resets the shared simulated key system before
 * and after each test. The usual flow registers a PendingLicenseData entry for a session and lets
 * the session raise a key request. It then waits for the delegate's licence request, gets a
 * licence for its server playback context from the server, and hands it back with setLicense or
 * failRenewal. The tests check request status and errors, delegate failures, the licence file and
 * the pending list.
 */
#include "TarselAVFoundation/FairPlayKeySessionManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <mutex>

#include "TarselAVFoundation/DownloadStore.h"
#include "TarselAVFoundation/PlayItemStorage.h"
#include "platform/AVFoundation/AVError.h"
#include "platform/Foundation/FileManager.h"
#include "platform/Simulation/LicenseServer.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/RecordingLicenseDelegate.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace platform;
using tarsel::DownloadStore;
using tarsel::FairPlayKeySessionManager;
using tarsel::PendingLicenseData;
using tarsel::PlayItemStorage;

constexpr char kManifestUri[] = "https://cdn.example.com/title-1/master.m3u8";
// One test checks that this token query never appears in a system log line.
constexpr char kLicenseUri[] = "https://licence.example.com/fps?token=abc";
constexpr char kInventoryId[] = "keys.example.com/title-1";

using test_support::RecordingLicenseDelegate;

class FairPlayKeySessionManagerTest : public testing::Test {
 protected:
  FairPlayKeySessionManagerTest() {
    // The key system is process-wide, so it is reset here and in the destructor to keep one test's
    // keys and faults out of the next.
    SimulatedKeySystem::shared().reset();
    // Whether the store knew the licence file when each licence request went out.
    licenseDelegate->onLicenseRequest = [this](const RecordingLicenseDelegate::Request& request) {
      // licenseFileURL has a value only if DownloadStore already holds a file name for the id.
      bool recorded = DownloadStore::licenseFileURL(request.inventoryId).has_value();
      std::lock_guard lock(recordedMutex);
      licenseNameRecorded.push_back(recorded);
    };
    manager->setLicenseRequestDelegate(licenseDelegate);
    // Registers the manifest so DownloadStore can record licence names under it. A manifest that
    // is not registered leaves setLicense with no file location, as one test shows.
    storage->prepareEntry(kManifestUri);
  }
  ~FairPlayKeySessionManagerTest() override { SimulatedKeySystem::shared().reset(); }

  // A download's entry for the key of kInventoryId, as the download manager registers it.
  PendingLicenseData downloadEntry(const std::shared_ptr<AVContentKeySession>& session) {
    // In order: the offline flag, the inventory id, a newly made licence file name, the manifest
    // URL, the licence URL, the server's certificate in base64, a null pointer and the session.
    return {true,
            kInventoryId,
            DownloadStore::newLicenseFileName(),
            *URL::fromString(kManifestUri),
            *URL::fromString(kLicenseUri),
            server.settings().applicationCertificate.base64EncodedString(),
            nullptr,
            session};
  }

  // Starts a download key and waits for its licence request.
  std::shared_ptr<AVContentKeySession> startDownloadKey(std::function<void(PendingLicenseData&)> change = {}) {
    auto session = manager->createContentKeySession();
    auto entry = downloadEntry(session);
    if (change) change(entry);
    // Counting before the start makes the wait see only this key's request, even when table cases
    // reuse the delegate.
    size_t before = licenseDelegate->requests().size();
    manager->startKeyRequest(entry);
    EXPECT_TRUE(test_support::pumpUntil([&] { return licenseDelegate->requests().size() > before; }));
    return session;
  }

  std::string licenseForLastRequest() {
    // The delegate received the server playback context as base64. The server answers the raw
    // bytes, and the licence goes back as base64, which is how setLicense takes it.
    auto spc = Data::fromBase64(licenseDelegate->requests().back().serverPlaybackContext);
    EXPECT_TRUE(spc);
    auto answer = server.handleLicenseRequest(spc.value_or(Data()));
    EXPECT_TRUE(answer);
    // An empty string on failure lets the test reach its own checks after the EXPECT has recorded
    // the fault.
    return answer ? answer->base64EncodedString() : std::string();
  }

  // The request of session that the manager answers or fails last.
  static std::shared_ptr<AVContentKeyRequest> lastRequest(const std::shared_ptr<AVContentKeySession>& session) {
    auto requests = session->contentKeyRequests();
    // Null when the session has raised no request yet, so decided reports false instead of
    // dereferencing nothing.
    return requests.empty() ? nullptr : requests.back();
  }
  static bool decided(const std::shared_ptr<AVContentKeyRequest>& request) {
    // Decided means the request has left requestingResponse, whether it got an answer or failed.
    return request && request->status() != AVContentKeyRequestStatus::requestingResponse;
  }

  static std::optional<Data> licenseFile() { return DownloadStore::readLicense(kInventoryId); }

  // Declared first, so by the language's member order the temporary home is made before the
  // storage and manager and destroyed after them.
  test_support::TemporaryHome home;
  LicenseServer server;
  std::shared_ptr<PlayItemStorage> storage = PlayItemStorage::make("RNOfflineDownload", nullptr, nullptr, nullptr);
  std::shared_ptr<FairPlayKeySessionManager> manager = std::make_shared<FairPlayKeySessionManager>();
  std::shared_ptr<RecordingLicenseDelegate> licenseDelegate = std::make_shared<RecordingLicenseDelegate>();
  std::mutex recordedMutex;  // guards licenseNameRecorded, written on a platform queue
  std::vector<bool> licenseNameRecorded;
};

TEST_F(FairPlayKeySessionManagerTest, DownloadKeyIsStoredAsPersistableKeyAndServesPlaybackAfterARelaunch) {
  auto session = startDownloadKey();
  auto request = licenseDelegate->requests().back();
  // For a download, the request id is the inventory id itself.
  EXPECT_EQ(request.requestId, kInventoryId);
  EXPECT_EQ(request.inventoryId, kInventoryId);
  EXPECT_EQ(request.licenseUri, kLicenseUri);
  {
    std::lock_guard lock(recordedMutex);
    // One true value: the licence file name was saved before the request went out, so a licence
    // that arrives at once has a place to go.
    EXPECT_EQ(licenseNameRecorded, std::vector<bool>{true});
  }

  manager->setLicense("0", licenseForLastRequest());  // a streaming identifier: not ours
  // A licence under an id with no pending entry leaves the real entry waiting.
  EXPECT_EQ(manager->pendingRequests().size(), 1u);

  std::string license = licenseForLastRequest();
  {
    test_support::LogCapture log;
    manager->setLicense(kInventoryId, license);
    // The log gives the decoded licence's size but never its text, so the first 24 base64
    // characters must not appear.
    EXPECT_TRUE(log.contains("setLicense: " + std::to_string(Data::fromBase64(license)->size()) + " bytes"));
    EXPECT_FALSE(log.contains(license.substr(0, 24)));
  }
  auto persistable = lastRequest(session);
  ASSERT_TRUE(decided(persistable));
  EXPECT_EQ(persistable->status(), AVContentKeyRequestStatus::receivedResponse);
  auto stored = licenseFile();
  ASSERT_TRUE(stored);
  // The stored key differs from the licence: the licence is turned into a persistable key, and
  // that key is both what answered the request and what is on disk.
  EXPECT_NE(*stored, *Data::fromBase64(license));
  EXPECT_EQ(persistable->responseData(), stored);
  EXPECT_TRUE(manager->pendingRequests().empty());
  // With nothing left pending, the manager is no longer the session's delegate.
  EXPECT_FALSE(session->delegate());

  // Applied once: a second licence or a failed renewal for the identifier changes nothing.
  manager->setLicense(kInventoryId, license);
  manager->failRenewal(kInventoryId);
  // answerCount stays 1 and no failure reaches the delegate.
  EXPECT_EQ(persistable->answerCount(), 1);
  EXPECT_TRUE(licenseDelegate->failures().empty());

  // Next run: playback of the downloaded copy takes its key from the licence file, with no licence request.
  SimulatedKeySystem::shared().relaunch();
  // Both the key system and the home are relaunched, so only what was written to disk carries over
  // to the new manager.
  home.relaunch();
  auto player = std::make_shared<FairPlayKeySessionManager>();
  player->setLicenseRequestDelegate(licenseDelegate);
  auto playback = player->createContentKeySession();
  // No inventory id or licence name, so this is a playback entry whose id comes from the key's
  // URI.
  player->registerPendingLicense({true, std::nullopt, std::nullopt, *URL::fromString(kManifestUri),
                                  *URL::fromString(kLicenseUri), server.settings().applicationCertificate.base64EncodedString(),
                                  nullptr, playback});
  test_support::LogCapture log;
  playback->requestContentKey(Value("skd://keys.example.com/title-1"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return decided(lastRequest(playback)); }));
  EXPECT_EQ(lastRequest(playback)->status(), AVContentKeyRequestStatus::receivedResponse);
  EXPECT_TRUE(log.contains(std::string("Found existing offline license for ") + kInventoryId));
  // There is still only one licence request in all, because the key came from the file.
  EXPECT_EQ(licenseDelegate->requests().size(), 1u);
  // The playback entry is still listed as pending after being answered from the file.
  EXPECT_EQ(player->pendingRequests().size(), 1u);
}

TEST_F(FairPlayKeySessionManagerTest, PlaybackKeyWithoutItsLicenceFileIsRequestedUnderItsContentIdentifier) {
  // The store names a licence file that is not there.
  DownloadStore::saveLicenseName(kManifestUri, kInventoryId, "0F8FAD5B-D9CB-469F-A165-70867728950E.key");
  auto session = manager->createContentKeySession();
  PendingLicenseData entry = downloadEntry(session);
  // Without an id or licence name, the entry takes its id from the key identifier.
  entry.inventoryId.reset();
  entry.licenseName.reset();
  manager->registerPendingLicense(entry);
  // The URI yields keys.example.com/title-1, which matches the name the store recorded above.
  session->processContentKeyRequest(Value("skd://keys.example.com/title-1"), std::nullopt);
  ASSERT_TRUE(test_support::pumpUntil([&] { return licenseDelegate->requests().size() == 1; }));

  auto request = licenseDelegate->requests()[0];
  EXPECT_EQ(request.requestId, kInventoryId);
  EXPECT_EQ(request.inventoryId, kInventoryId);
  // The pending entry has taken on both the id and the recorded file name, so a licence would be
  // written to that file even though it does not exist yet.
  auto pending = manager->pendingRequests().at(0);
  EXPECT_EQ(pending.inventoryId, kInventoryId);
  ASSERT_TRUE(pending.licenseName);
  EXPECT_EQ(DownloadStore::licenseFileURL(kInventoryId)->lastPathComponent(), *pending.licenseName);
}

TEST_F(FairPlayKeySessionManagerTest, FailedLicenceFailsTheRequestAndTellsTheDelegate) {
  struct Case {
    const char* name;
    std::function<void(FairPlayKeySessionManager&)> answer;
    std::string domain;
    int64_t code;
    const char* logLine;
  };
  // Each way a licence can fail carries its own error. Bad base64 gives LicenseRenewal code 1 and
  // a failed renewal gives LicenseRenewal code -1 with no log line. A licence the key system
  // cannot parse keeps the AVFoundation malformed-response error.
  const std::vector<Case> cases = {
      {"not base64", [](FairPlayKeySessionManager& m) { m.setLicense(kInventoryId, "%%%"); }, "LicenseRenewal", 1,
       "setLicense could not base64 decode the license"},
      {"renewal failed", [](FairPlayKeySessionManager& m) { m.failRenewal(kInventoryId); }, "LicenseRenewal", -1,
       nullptr},
      {"malformed licence",
       [](FairPlayKeySessionManager& m) { m.setLicense(kInventoryId, Data::fromString("junk").base64EncodedString()); },
       kAVFoundationErrorDomain, static_cast<int64_t>(AVError::Code::malformedContentKeyResponse), "Error found: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts a fresh key on the same manager and delegate, so failures are counted from
    // their number before the case.
    auto session = startDownloadKey();
    test_support::LogCapture log;
    size_t failuresBefore = licenseDelegate->failures().size();
    c.answer(*manager);

    auto request = lastRequest(session);
    ASSERT_TRUE(decided(request));
    EXPECT_EQ(request->error()->domain(), c.domain);
    EXPECT_EQ(request->error()->code(), c.code);
    auto failures = licenseDelegate->failures();
    ASSERT_EQ(failures.size(), failuresBefore + 1);
    EXPECT_EQ(failures.back().assetUrl, kManifestUri);
    // The delegate gets the manifest URL and the very error the request failed with.
    EXPECT_EQ(failures.back().error, request->error());
    EXPECT_TRUE(manager->pendingRequests().empty());
    EXPECT_FALSE(session->delegate());
    if (c.logLine) {
      EXPECT_TRUE(log.contains(c.logLine)) << log.allText();
    }
    // No failure leaves a licence file behind.
    EXPECT_FALSE(licenseFile());
  }
}

TEST_F(FairPlayKeySessionManagerTest, LicenceWithoutAKnownFileLocationFailsInsteadOfWaiting) {
  auto session = startDownloadKey([](PendingLicenseData& entry) {
    // The storage never registered this manifest, so DownloadStore has no place for the licence
    // file.
    entry.assetUrl = *URL::fromString("https://cdn.example.com/not-in-the-store/master.m3u8");
  });
  test_support::LogCapture log;
  manager->setLicense(kInventoryId, licenseForLastRequest());

  auto request = lastRequest(session);
  ASSERT_TRUE(decided(request));
  // setLicense fails the request at once rather than leaving it pending.
  EXPECT_EQ(request->status(), AVContentKeyRequestStatus::failed);
  EXPECT_EQ(licenseDelegate->failures().size(), 1u);
  EXPECT_TRUE(log.contains(std::string("setLicense could not find licenseLocation for inventoryId: ") + kInventoryId));
  // The licence URL's token appears in no system log line, even on this failure path.
  for (const auto& line : log.systemLines()) EXPECT_EQ(line.find("token=abc"), std::string::npos) << line;
}

TEST_F(FairPlayKeySessionManagerTest, KeyRequestThatCannotBecomeALicenceRequestFailsWithoutTellingTheDelegate) {
  struct Case {
    const char* name;
    std::function<void(PendingLicenseData&)> change;
    Value identifier;
    std::optional<SimulatedKeySystem::KeyRequestDataFault> fault;
    std::string domain;
    int64_t code;
  };
  // Each case fails before any licence request. A missing or non-text identifier and an
  // unregistered session give LicenseDeserialization 1. A certificate that is not base64 gives
  // KeyRetrieval 1. An injected key-system failure keeps its AVFoundation error, and empty key
  // request data becomes KeyRetrieval 2.
  const std::vector<Case> cases = {
      {"no identifier", {}, Value(), std::nullopt, "LicenseDeserialization", 1},
      {"identifier not text", {}, Value(int64_t{7}), std::nullopt, "LicenseDeserialization", 1},
      {"session never registered", {}, Value(kInventoryId), std::nullopt, "LicenseDeserialization", 1},
      {"certificate not base64", [](PendingLicenseData& e) { e.certificateString = "not base64!"; }, Value(kInventoryId),
       std::nullopt, "KeyRetrieval", 1},
      {"key request data failed", {}, Value(kInventoryId), SimulatedKeySystem::KeyRequestDataFault::failure,
       kAVFoundationErrorDomain, static_cast<int64_t>(AVError::Code::keyRequestDataFailed)},
      {"key request data empty", {}, Value(kInventoryId), SimulatedKeySystem::KeyRequestDataFault::noData,
       "KeyRetrieval", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = manager->createContentKeySession();
    // The unregistered case skips registration, so the manager meets a session it has no entry
    // for.
    if (std::string(c.name) != "session never registered") {
      PendingLicenseData entry = downloadEntry(session);
      // Entries are marked as streaming here, so no licence file is involved.
      entry.isOffline = false;
      if (c.change) c.change(entry);
      manager->registerPendingLicense(entry);
    }
    // The fault is injected just before the request that should meet it.
    if (c.fault) SimulatedKeySystem::shared().injectKeyRequestDataFault(*c.fault);
    session->processContentKeyRequest(c.identifier, std::nullopt);
    ASSERT_TRUE(test_support::pumpUntil([&] { return decided(lastRequest(session)); }));
    EXPECT_EQ(lastRequest(session)->error()->domain(), c.domain);
    EXPECT_EQ(lastRequest(session)->error()->code(), c.code);
    // Removing the session drops its entry, so the next case starts with none left from this one.
    manager->removeKeySession(session);
  }
  // No case reached the delegate, either with a request or with a failure.
  EXPECT_TRUE(licenseDelegate->requests().empty());
  EXPECT_TRUE(licenseDelegate->failures().empty());
}

TEST_F(FairPlayKeySessionManagerTest, StreamingEntryIsAnsweredWithTheLicenceAndStoresNothing) {
  // Marked as streaming, so the licence answers the request as it is.
  auto session = startDownloadKey([](PendingLicenseData& entry) { entry.isOffline = false; });
  std::string license = licenseForLastRequest();
  manager->setLicense(kInventoryId, license);
  auto request = lastRequest(session);
  EXPECT_EQ(request->status(), AVContentKeyRequestStatus::receivedResponse);
  // The response is the decoded licence bytes, unlike the download case, which answers with a
  // persistable key.
  EXPECT_EQ(request->responseData(), Data::fromBase64(license));
  // No file name is saved for a streaming key.
  EXPECT_FALSE(DownloadStore::licenseFileURL(kInventoryId));
}

TEST_F(FairPlayKeySessionManagerTest, SecondKeyRequestOfAWaitingLicenceIsLeftUnanswered) {
  auto session = startDownloadKey();
  // A second key request for the same id while its licence is still awaited.
  session->processContentKeyRequest(Value(kInventoryId), std::nullopt);
  // The new request, then its persistable follow-up, each handled on the session's queue.
  ASSERT_TRUE(test_support::pumpUntil([&] { return session->contentKeyRequests().size() == 4; }));
  // An empty sync on the delegate queue waits until the handlers already queued there have run, so
  // the checks below see their effects.
  session->delegateQueue()->sync([] {});
  // Index 3 is the new request's persistable follow-up. It stays unanswered, and no second licence
  // request goes out.
  EXPECT_EQ(session->contentKeyRequests()[3]->answerCount(), 0);
  EXPECT_EQ(licenseDelegate->requests().size(), 1u);
}

TEST_F(FairPlayKeySessionManagerTest, LicenceFileIsOwnerOnlyAndAnUpdatedKeyReplacesItAtomically) {
  auto session = startDownloadKey();
  manager->setLicense(kInventoryId, licenseForLastRequest());
  Data current = *licenseFile();
  std::string path = DownloadStore::licenseFileURL(kInventoryId)->path();
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  // Only the owner may read and write the file, mode 0600.
  EXPECT_EQ(before.st_mode & 0777, 0600u);

  auto playback = manager->createContentKeySession();
  // A persistable key update on a playback session carries a new key for the same id, and the
  // manager writes it over the file.
  auto updated = playback->simulatePersistableContentKeyUpdate(current, Value("skd://keys.example.com/title-1"));
  ASSERT_TRUE(updated);
  ASSERT_TRUE(test_support::pumpUntil([&] { return licenseFile() == updated; }));
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // A different inode shows the file was replaced by a new one rather than rewritten in place, and
  // the new file is again mode 0600.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 0777, 0600u);
}

TEST_F(FairPlayKeySessionManagerTest, RenewalReplacesTheLicenceFileOnlyOnceTheNewKeyIsWritten) {
  startDownloadKey();
  manager->setLicense(kInventoryId, licenseForLastRequest());
  const auto oldKey = licenseFile();
  ASSERT_TRUE(oldKey);
  // A renewal keeps the recorded file name, as the download manager passes it.
  auto renewal = [&] {
    PendingLicenseData entry = downloadEntry(manager->createContentKeySession());
    // The name is the existing file's last path component, so the renewal targets the file already
    // on disk.
    entry.licenseName = DownloadStore::licenseFileURL(kInventoryId)->lastPathComponent();
    return entry;
  };

  // Renewing asks the licence server again instead of answering from the file, which stays meanwhile.
  manager->renewKeyRequest(renewal());
  ASSERT_TRUE(test_support::pumpUntil([&] { return licenseDelegate->requests().size() == 2; }));
  // The renewal's licence request uses the inventory id, like the first download request.
  EXPECT_EQ(licenseDelegate->requests()[1].requestId, kInventoryId);
  EXPECT_EQ(licenseFile(), oldKey);
  manager->failRenewal(kInventoryId);
  // A failed renewal keeps the old key and reports one failure to the delegate.
  EXPECT_EQ(licenseFile(), oldKey);
  ASSERT_EQ(licenseDelegate->failures().size(), 1u);

  manager->renewKeyRequest(renewal());
  ASSERT_TRUE(test_support::pumpUntil([&] { return licenseDelegate->requests().size() == 3; }));
  // Only a renewal that gets its licence replaces the file's contents.
  manager->setLicense(kInventoryId, licenseForLastRequest());
  ASSERT_TRUE(licenseFile());
  EXPECT_NE(licenseFile(), oldKey);
}

TEST_F(FairPlayKeySessionManagerTest, EachKeyOfOneSessionWaitsForItsOwnLicence) {
  auto session = manager->createContentKeySession();
  PendingLicenseData entry = downloadEntry(session);
  // One entry with no id serves both keys of the session, and each key gets its own id from its
  // URI.
  entry.inventoryId.reset();
  entry.licenseName.reset();
  manager->registerPendingLicense(entry);
  session->processContentKeyRequest(Value("skd://keys.example.com/a"), std::nullopt);
  session->processContentKeyRequest(Value("skd://keys.example.com/b"), std::nullopt);
  ASSERT_TRUE(test_support::pumpUntil([&] { return licenseDelegate->requests().size() == 2; }));

  // Finds the delegate's request for id and gets the server's licence for it, or an empty string
  // if no request matches.
  auto licenseFor = [&](const std::string& id) {
    for (const auto& request : licenseDelegate->requests()) {
      if (request.requestId != id) continue;
      auto answer = server.handleLicenseRequest(*Data::fromBase64(request.serverPlaybackContext));
      return answer ? answer->base64EncodedString() : std::string();
    }
    return std::string();
  };
  const std::string first = licenseFor("keys.example.com/a");
  const std::string second = licenseFor("keys.example.com/b");
  manager->setLicense("keys.example.com/a", first);
  EXPECT_TRUE(session->delegate());  // the other key still waits
  manager->setLicense("keys.example.com/b", second);
  EXPECT_FALSE(session->delegate());
  // Each key got its own licence file under its own id.
  EXPECT_TRUE(DownloadStore::readLicense("keys.example.com/a"));
  EXPECT_TRUE(DownloadStore::readLicense("keys.example.com/b"));
  EXPECT_TRUE(licenseDelegate->failures().empty());
  EXPECT_TRUE(manager->pendingRequests().empty());
}

TEST_F(FairPlayKeySessionManagerTest, RemovingASessionDropsOnlyItsEntriesAndDetachesIt) {
  auto kept = manager->createContentKeySession();
  auto removed = manager->createContentKeySession();
  PendingLicenseData first = downloadEntry(kept);
  first.inventoryId = "keys.example.com/a";
  PendingLicenseData second = downloadEntry(kept);
  second.inventoryId = "keys.example.com/b";
  // The two sessions' entries interleave, so removal must pick them out by session rather than by
  // position.
  manager->registerPendingLicense(downloadEntry(removed));
  manager->registerPendingLicense(first);
  manager->registerPendingLicense(downloadEntry(removed));
  manager->registerPendingLicense(second);

  manager->removeKeySession(removed);
  auto left = manager->pendingRequests();
  ASSERT_EQ(left.size(), 2u);
  // The kept entries stay in their registration order.
  EXPECT_EQ(left[0].inventoryId, "keys.example.com/a");
  EXPECT_EQ(left[1].inventoryId, "keys.example.com/b");
  // The removed session no longer has the manager as delegate. The kept one, whose entries still
  // wait, does.
  EXPECT_FALSE(removed->delegate());
  EXPECT_TRUE(kept->delegate());
}

}  // namespace
