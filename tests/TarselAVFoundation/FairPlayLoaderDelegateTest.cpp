/*
 * Tests that FairPlayLoaderDelegate turns each key request a resource loader hands it into a
 * licence request for a recording delegate, then finishes the loading request once setLicense
 * brings back a base64 licence for that request's identifier. Before each test the fixture resets
 * the shared SimulatedKeySystem. It then gives the delegate the licence URI and the simulated
 * server's application certificate, and licenseFor plays the script layer by asking a
 * LicenseServer for the licence. Identifiers are decimal strings from a counter that advances for
 * every key request, refused ones included. The tests cover the normal answer, licences the key
 * system rejects, refusals at request time, inventory ids, bad base64, a released licence delegate
 * and concurrent requests.
 */
#include "TarselAVFoundation/FairPlayLoaderDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "platform/AVFoundation/AVAssetResourceLoader.h"
#include "platform/AVFoundation/AVError.h"
#include "platform/Simulation/LicenseServer.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"
#include "tests/support/MainLoop.h"
#include "tests/support/RecordingLicenseDelegate.h"

namespace {

using platform::AVAssetResourceLoader;
using platform::AVAssetResourceLoadingRequest;
using platform::AVError;
using platform::Data;
using platform::LicenseServer;
using platform::SimulatedKeySystem;
using platform::URL;
using tarsel::FairPlayLoaderDelegate;

// The licence URI given to the delegate; the tests expect it back unchanged in each licence
// request.
constexpr char kLoaderLicenseUri[] = "https://licence.example.com/fps?token=abc&title=1";

using test_support::RecordingLicenseDelegate;

class FairPlayLoaderDelegateTest : public testing::Test {
 protected:
  // The key system is shared process-wide, so it is reset first; otherwise keys or injected faults
  // from an earlier test would carry over.
  void SetUp() override {
    SimulatedKeySystem::shared().reset();
    // The certificate is passed as base64, the form the delegate decodes itself.
    loaderDelegate->setDRMInfo(kLoaderLicenseUri, server.settings().applicationCertificate.base64EncodedString());
    loaderDelegate->setLicenseRequestDelegate(licenseDelegate);
  }
  void TearDown() override { SimulatedKeySystem::shared().reset(); }

  // A key request handed straight to the delegate, as the loader does on its queue.
  std::shared_ptr<AVAssetResourceLoadingRequest> keyRequest(const std::string& keyUri, bool expectedAnswer = true) {
    // The key URI must parse: dereferencing the optional from URL::fromString assumes a valid
    // string.
    auto request = std::make_shared<AVAssetResourceLoadingRequest>(*URL::fromString(keyUri), nullptr);
    // An answer of true means the delegate keeps the request waiting for a licence; false means it
    // finished the request at once, as the refusal test expects.
    EXPECT_EQ(loaderDelegate->shouldWaitForLoadingOfRequestedResource(nullptr, request), expectedAnswer) << keyUri;
    return request;
  }

  // Answers the newest recorded licence request, or an empty Request when none was recorded, so a
  // missing call fails the EXPECT instead of reading past an empty list.
  RecordingLicenseDelegate::Request lastLicenseRequest() const {
    auto requests = licenseDelegate->requests();
    EXPECT_FALSE(requests.empty());
    return requests.empty() ? RecordingLicenseDelegate::Request{} : requests.back();
  }

  // What the script layer does with a licence request: ask the licence server, hand back base64.
  std::string licenseFor(const RecordingLicenseDelegate::Request& request, const LicenseServer& licenseServer) {
    // The context must decode as strict base64; on failure an empty Data still goes to the server
    // so the test can continue and report both failures.
    auto spc = Data::fromBase64(request.serverPlaybackContext);
    EXPECT_TRUE(spc) << "key request data is not strict base64";
    auto answer = licenseServer.handleLicenseRequest(spc.value_or(Data()));
    EXPECT_TRUE(answer) << answer.error()->description();
    // An empty string on failure keeps the test running; setLicense then receives something that
    // cannot be a licence.
    return answer ? answer->base64EncodedString() : std::string();
  }
  // The usual case: the fixture's own server, whose certificate the delegate was given in SetUp.
  std::string licenseFor(const RecordingLicenseDelegate::Request& request) { return licenseFor(request, server); }

  LicenseServer server;
  // A fresh delegate per test, so its request counter starts at zero and identifiers start at "0".
  std::shared_ptr<FairPlayLoaderDelegate> loaderDelegate = std::make_shared<FairPlayLoaderDelegate>();
  // Held by the fixture; the released-delegate test shows the loader delegate does not keep this
  // object alive itself.
  std::shared_ptr<RecordingLicenseDelegate> licenseDelegate = std::make_shared<RecordingLicenseDelegate>();
};

TEST_F(FairPlayLoaderDelegateTest, StreamingKeyIsAnsweredWithTheLicenceFromTheServer) {
  auto loader = std::make_shared<AVAssetResourceLoader>();
  // The delegate is called on the global queue, so its licence request arrives asynchronously and
  // the test pumps the main loop until it is recorded.
  loader->setDelegate(loaderDelegate, platform::DispatchQueue::global());
  std::atomic<int> finishedCount = 0;
  auto request = loader->requestKey(*URL::fromString("skd://keys.example.com/title-1?session=9#k"),
                                    [&](platform::ErrorPtr contentKeyError) {
                                      EXPECT_FALSE(contentKeyError) << contentKeyError->description();
                                      ++finishedCount;
                                    });
  ASSERT_TRUE(test_support::pumpUntil([&] { return licenseDelegate->requests().size() == 1; }));

  auto licenseRequest = lastLicenseRequest();
  // The first key request of a fresh delegate takes identifier "0".
  EXPECT_EQ(licenseRequest.requestId, "0");
  // The inventory id keeps the host and path of the key URL and drops the query and the fragment.
  EXPECT_EQ(licenseRequest.inventoryId, "keys.example.com/title-1");
  EXPECT_EQ(licenseRequest.licenseUri, kLoaderLicenseUri);
  std::string license = licenseFor(licenseRequest);
  // The loading request stays open until a licence is set for its identifier.
  EXPECT_FALSE(request->isFinished());

  // Completion reaches the loader's callback asynchronously, hence the pump before the checks.
  loaderDelegate->setLicense("0", license);
  ASSERT_TRUE(test_support::pumpUntil([&] { return finishedCount == 1; }));
  EXPECT_TRUE(request->isFinished());
  EXPECT_FALSE(request->error());
  EXPECT_FALSE(request->contentKeyError());
  // The responded data is the decoded licence bytes, not the base64 text.
  EXPECT_EQ(request->respondedData(), *Data::fromBase64(license));

  // Answered once: the same identifier again changes nothing.
  loaderDelegate->setLicense("0", license);
  EXPECT_EQ(request->respondedData(), *Data::fromBase64(license));

  // A second request made directly on the delegate takes the next identifier, so the counter shows
  // both requests.
  keyRequest("skd://keys.example.com/title-2");
  EXPECT_EQ(lastLicenseRequest().requestId, "1");
  EXPECT_EQ(loaderDelegate->requestCounter(), 2);
}

TEST_F(FairPlayLoaderDelegateTest, WrongLicenceIsRefusedByTheKeySystem) {
  // The first licence is applied and accepted, which makes it a used licence for the replay case
  // below.
  auto answered = keyRequest("skd://keys.example.com/title-1");
  std::string usedLicense = licenseFor(lastLicenseRequest());
  loaderDelegate->setLicense("0", usedLicense);
  ASSERT_FALSE(answered->contentKeyError());

  // A request for another title whose licence is then tried against title-1.
  keyRequest("skd://keys.example.com/title-2");
  std::string otherTitleLicense = licenseFor(lastLicenseRequest());

  // A server with a different application certificate; its licence for title-1 is bound to that
  // certificate, not the one the delegate uses.
  LicenseServer otherCertificateServer(
      LicenseServer::Settings{SimulatedKeySystem::makeApplicationCertificate("another.app")});
  auto otherCertificateSpc = SimulatedKeySystem::shared().makeKeyRequestData(
      otherCertificateServer.settings().applicationCertificate, Data::fromString("keys.example.com/title-1"), false);
  // Only the second field, the server playback context, is filled; the other Request fields are
  // not needed by licenseFor.
  std::string otherCertificateLicense = licenseFor({"", otherCertificateSpc->serialize().base64EncodedString(), "", ""},
                                                   otherCertificateServer);

  struct Case {
    const char* name;
    std::string license;
    AVError::Code expected;
  } cases[] = {
      {"other title", otherTitleLicense, AVError::Code::contentKeyForOtherContent},
      {"replayed", usedLicense, AVError::Code::contentKeyReplayed},
      {"malformed", Data::fromString("not a licence").base64EncodedString(), AVError::Code::malformedContentKeyResponse},
      {"other certificate", otherCertificateLicense, AVError::Code::contentKeyForOtherCertificate},
  };
  // Each case makes a new key request for title-1 and answers it under its own identifier with a
  // licence the key system must refuse.
  for (const Case& c : cases) {
    auto request = keyRequest("skd://keys.example.com/title-1");
    loaderDelegate->setLicense(lastLicenseRequest().requestId, c.license);
    EXPECT_TRUE(request->isFinished()) << c.name;
    // A refused licence does not fail the loading request itself; the refusal shows only as its
    // content key error.
    EXPECT_FALSE(request->error()) << c.name;
    ASSERT_TRUE(request->contentKeyError()) << c.name;
    // The error code is compared as int64_t, the type code() returns.
    EXPECT_EQ(request->contentKeyError()->code(), static_cast<int64_t>(c.expected)) << c.name;
  }
}

TEST_F(FairPlayLoaderDelegateTest, RefusedKeyRequestIsFinishedAtOnceAndUsesUpItsIdentifier) {
  struct Case {
    const char* name;
    std::function<void(FairPlayLoaderDelegate&)> setUp;
    std::optional<AVError::Code> finishedWith;
  } cases[] = {
      {"no licence URL", [](FairPlayLoaderDelegate& d) { d.setLicenseUrl(std::nullopt); }, std::nullopt},
      {"certificate not base64", [](FairPlayLoaderDelegate& d) { d.setDRMInfo(kLoaderLicenseUri, "not base64!"); },
       std::nullopt},
      {"key request data fails",
       [](FairPlayLoaderDelegate&) {
         SimulatedKeySystem::shared().injectKeyRequestDataFault(SimulatedKeySystem::KeyRequestDataFault::failure);
       },
       AVError::Code::keyRequestDataFailed},
      {"certificate not accepted",
       [](FairPlayLoaderDelegate& d) { d.setCert(Data::fromString("random bytes")); },
       AVError::Code::invalidApplicationCertificate},
  };
  // A fresh delegate per case, so one case's setting or counter cannot affect the next.
  for (const Case& c : cases) {
    auto delegate = std::make_shared<FairPlayLoaderDelegate>();
    delegate->setDRMInfo(kLoaderLicenseUri, server.settings().applicationCertificate.base64EncodedString());
    delegate->setLicenseRequestDelegate(licenseDelegate);
    // Each case breaks one thing after the normal setup: the licence URL, the certificate
    // encoding, the key request data or the certificate bytes.
    c.setUp(*delegate);
    auto request = std::make_shared<AVAssetResourceLoadingRequest>(*URL::fromString("skd://k/t"), nullptr);

    // Refused at once: the delegate finishes the request itself and answers false, so the loader
    // does not wait.
    EXPECT_FALSE(delegate->shouldWaitForLoadingOfRequestedResource(nullptr, request)) << c.name;
    EXPECT_TRUE(request->isFinished()) << c.name;
    EXPECT_TRUE(request->respondedData().empty()) << c.name;
    // Only failures inside the key system carry a loading error; a missing URL or an undecodable
    // certificate finishes the request without one.
    if (c.finishedWith) {
      ASSERT_TRUE(request->error()) << c.name;
      EXPECT_EQ(request->error()->code(), static_cast<int64_t>(*c.finishedWith)) << c.name;
    } else {
      EXPECT_FALSE(request->error()) << c.name;
    }
    // The refused request still used up identifier "0".
    EXPECT_EQ(delegate->requestCounter(), 1) << c.name;
    // Nothing was stored under the used identifier.
    delegate->setLicense("0", Data::fromString("late").base64EncodedString());
    EXPECT_TRUE(request->respondedData().empty()) << c.name;
  }
  // No refused request ever reached the licence delegate.
  EXPECT_TRUE(licenseDelegate->requests().empty());
}

TEST_F(FairPlayLoaderDelegateTest, InventoryIdIsHostAndDecodedPathOfTheKeyUrl) {
  // Pairs of key URL and inventory id: the port is dropped, the path is percent-decoded, a URL
  // without host gives only its path, one without path only its host, and the scheme need not be
  // skd.
  const std::pair<const char*, const char*> cases[] = {
      {"skd://keys.example.com/a/b?x=1#f", "keys.example.com/a/b"},
      {"skd://keys.example.com:8443/a%20b", "keys.example.com/a b"},
      {"skd:/only/a/path", "/only/a/path"},
      {"https://keys.example.com", "keys.example.com"},
  };
  for (const auto& [keyUri, inventoryId] : cases) {
    // Each call makes a new request with the next identifier; the newest recorded one belongs to
    // this URL.
    keyRequest(keyUri);
    EXPECT_EQ(lastLicenseRequest().inventoryId, inventoryId) << keyUri;
  }
}

TEST_F(FairPlayLoaderDelegateTest, LicenceThatIsNotBase64FailsItsRequest) {
  auto request = keyRequest("skd://keys.example.com/title-1");
  // A licence under an identifier nobody holds is ignored, and the real request keeps waiting.
  loaderDelegate->setLicense("7", licenseFor(lastLicenseRequest()));
  EXPECT_FALSE(request->isFinished());

  // Text that does not decode as base64 fails the request with a loading error, not a content key
  // error.
  loaderDelegate->setLicense("0", "%%% not base64");
  EXPECT_TRUE(request->isFinished());
  ASSERT_TRUE(request->error());
  // The failure is reported in the LicenseRenewal domain with code 1.
  EXPECT_EQ(request->error()->domain(), "LicenseRenewal");
  EXPECT_EQ(request->error()->code(), 1);
}

TEST_F(FairPlayLoaderDelegateTest, ReleasedLicenceDelegateIsNotCalledAndTheRequestWaits) {
  auto released = std::make_shared<RecordingLicenseDelegate>();
  // The only holder of this licence delegate is dropped at once, so the loader delegate is left
  // without one.
  loaderDelegate->setLicenseRequestDelegate(released);
  released.reset();

  // The request is still accepted and waits, although no licence request can be sent.
  auto request = keyRequest("skd://keys.example.com/title-1");
  EXPECT_FALSE(request->isFinished());
  loaderDelegate->setLicense("0", Data::fromString("licence").base64EncodedString());
  EXPECT_TRUE(request->isFinished());
  // The decoded bytes become the responded data even though they were never produced by the
  // licence server.
  EXPECT_EQ(request->respondedData(), Data::fromString("licence"));
}

TEST_F(FairPlayLoaderDelegateTest, ConcurrentKeyRequestsGetDistinctIdentifiers) {
  auto loader = std::make_shared<AVAssetResourceLoader>();
  // All requests go through the loader on the global queue, so the delegate is called from several
  // threads at once.
  loader->setDelegate(loaderDelegate, platform::DispatchQueue::global());
  constexpr int kRequests = 24;
  for (int i = 0; i < kRequests; ++i) loader->requestKey(*URL::fromString("skd://keys.example.com/t" + std::to_string(i)));
  ASSERT_TRUE(test_support::pumpUntil([&] { return licenseDelegate->requests().size() == kRequests; }));

  std::vector<std::string> ids;
  for (const auto& request : licenseDelegate->requests()) ids.push_back(request.requestId);
  std::vector<std::string> expected;
  for (int i = 0; i < kRequests; ++i) expected.push_back(std::to_string(i));
  // Both lists are sorted as strings, so the check is that each identifier from 0 to 23 appears
  // exactly once, in any order.
  std::sort(ids.begin(), ids.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

}  // namespace
