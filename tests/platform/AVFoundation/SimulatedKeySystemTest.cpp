/*
 * Tests SimulatedKeySystem together with the simulated LicenseServer. It covers building key
 * request data from a certificate and title, and accepting a server licence only for the request
 * it answers and only once. It also covers making, reusing after relaunch and updating persistable
 * keys, injected request-data faults, and the server's own refusals. The key system is one shared
 * instance, so the fixture resets it around each test. The helpers record a gtest failure rather
 * than stopping when a step fails.
 */
#include "platform/AVFoundation/SimulatedKeySystem.h"

#include <gtest/gtest.h>

#include "platform/AVFoundation/AVError.h"
#include "platform/Simulation/LicenseServer.h"

namespace {

using platform::AVError;
using platform::Data;
using platform::LicenseServer;
using platform::ServerPlaybackContext;
using platform::SimulatedKeySystem;

class SimulatedKeySystemTest : public testing::Test {
 protected:
  // shared() keeps used requests and injected faults between tests, so it is reset both before and
  // after each one.
  void SetUp() override { keySystem().reset(); }
  void TearDown() override { keySystem().reset(); }

  static SimulatedKeySystem& keySystem() { return SimulatedKeySystem::shared(); }

  ServerPlaybackContext request(const std::string& title, bool persistent = false,
                                const Data& certificate = LicenseServer().settings().applicationCertificate) {
    auto made = keySystem().makeKeyRequestData(certificate, Data::fromString(title), persistent);
    EXPECT_TRUE(made);
    return *made;
  }

  Data licenseFor(const ServerPlaybackContext& context, const LicenseServer& server = LicenseServer()) {
    auto answer = server.handleLicenseRequest(context.serialize());
    EXPECT_TRUE(answer) << answer.error()->description();
    // On failure an empty Data is returned; the table below expects an empty licence to be refused
    // as noContentKeyResponse.
    return answer ? *answer : Data();
  }

  static int64_t code(AVError::Code code) { return static_cast<int64_t>(code); }
};

TEST_F(SimulatedKeySystemTest, AcceptsTheLicenceMadeForTheRequestOnce) {
  auto context = request("example.com/title-1");
  Data license = licenseFor(context);
  // acceptContentKeyResponse returns no error on success, so EXPECT_FALSE means accepted. A second
  // accept of the same licence is refused as contentKeyReplayed.
  EXPECT_FALSE(keySystem().acceptContentKeyResponse(context, context.contentId, license));

  auto again = keySystem().acceptContentKeyResponse(context, context.contentId, license);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->domain(), platform::kAVFoundationErrorDomain);
  EXPECT_EQ(again->code(), code(AVError::Code::contentKeyReplayed));
}

TEST_F(SimulatedKeySystemTest, RefusesLicencesThatDoNotAnswerTheRequest) {
  auto context = request("example.com/title-1");
  // used is accepted once here so its licence becomes the replay case. context stays unused until
  // the final accept.
  auto used = request("example.com/title-1");
  Data usedLicense = licenseFor(used);
  ASSERT_FALSE(keySystem().acceptContentKeyResponse(used, used.contentId, usedLicense));

  LicenseServer otherCertificateServer(LicenseServer::Settings{SimulatedKeySystem::makeApplicationCertificate("other.app")});
  Data tampered = licenseFor(context);
  // Flips one bit of one byte near the end of the licence. The expected code shows the licence
  // still parses but fails authentication.
  tampered = Data([&] {
    auto bytes = tampered.bytes();
    bytes[bytes.size() - 40] ^= 0x01;
    return bytes;
  }());
  // This server uses the same certificate but a different secret, so it answers the request, yet
  // the key system cannot authenticate its licence.
  LicenseServer otherSecretServer(LicenseServer::Settings{LicenseServer().settings().applicationCertificate, "another secret"});

  // The "other certificate" case is requested with the other certificate and answered by that
  // server, so its licence is authentic but made for a different certificate than context.
  struct Case {
    const char* name;
    Data license;
    AVError::Code expected;
  } cases[] = {
      {"other title", licenseFor(request("example.com/title-2")), AVError::Code::contentKeyForOtherContent},
      {"replayed", usedLicense, AVError::Code::contentKeyReplayed},
      {"other request of the same title", licenseFor(request("example.com/title-1")),
       AVError::Code::contentKeyForOtherRequest},
      {"malformed", Data::fromString("<ckc>not a licence</ckc>"), AVError::Code::malformedContentKeyResponse},
      {"empty", Data(), AVError::Code::noContentKeyResponse},
      {"tampered", tampered, AVError::Code::contentKeyResponseNotAuthentic},
      {"other server", licenseFor(context, otherSecretServer), AVError::Code::contentKeyResponseNotAuthentic},
      {"other certificate",
       licenseFor(request("example.com/title-1", false, otherCertificateServer.settings().applicationCertificate),
                  otherCertificateServer),
       AVError::Code::contentKeyForOtherCertificate},
  };
  for (const Case& c : cases) {
    auto error = keySystem().acceptContentKeyResponse(context, context.contentId, c.license);
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->code(), code(c.expected)) << c.name;
  }
  // None of the refusals used the request up.
  EXPECT_FALSE(keySystem().acceptContentKeyResponse(context, context.contentId, licenseFor(context)));
}

TEST_F(SimulatedKeySystemTest, PersistableKeyIsBoundToThisDeviceAndTitleAndOutlivesARelaunch) {
  // true asks for a persistable key in the request.
  auto context = request("example.com/title-1", true);
  Data license = licenseFor(context);
  // The persistable key is new data, not the licence itself, and a second make from the same
  // licence counts as a replay.
  auto made = keySystem().makePersistableContentKey(context, license);
  ASSERT_TRUE(made) << made.error()->description();
  EXPECT_NE(*made, license);
  EXPECT_EQ(keySystem().makePersistableContentKey(context, license).error()->code(),
            code(AVError::Code::contentKeyReplayed));

  // After relaunch the persistable key is accepted with no request context, only a content id,
  // which must match the title it was made for.
  keySystem().relaunch();
  EXPECT_FALSE(keySystem().acceptContentKeyResponse(std::nullopt, "example.com/title-1", *made));
  EXPECT_EQ(keySystem().acceptContentKeyResponse(std::nullopt, "example.com/title-2", *made)->code(),
            code(AVError::Code::contentKeyForOtherContent));

  // An update yields different data that still unlocks the same title.
  auto updated = keySystem().updatedPersistableContentKey(*made);
  ASSERT_TRUE(updated);
  EXPECT_NE(*updated, *made);
  EXPECT_FALSE(keySystem().acceptContentKeyResponse(std::nullopt, "example.com/title-1", *updated));

  // Changing the device secret makes earlier keys belong to another device, so they are refused as
  // persistableKeyFromOtherDevice and can no longer be updated.
  keySystem().setSettings({.deviceSecret = "another device"});
  EXPECT_EQ(keySystem().acceptContentKeyResponse(std::nullopt, "example.com/title-1", *made)->code(),
            code(AVError::Code::persistableKeyFromOtherDevice));
  EXPECT_FALSE(keySystem().updatedPersistableContentKey(*made));
}

TEST_F(SimulatedKeySystemTest, PersistableKeyNeedsALicenceThatAllowsIt) {
  // A persistable key needs both a persistent request and a server that allows it.
  auto notAsked = request("example.com/title-1", false);
  EXPECT_EQ(keySystem().makePersistableContentKey(notAsked, licenseFor(notAsked)).error()->code(),
            code(AVError::Code::contentKeyNotPersistable));

  LicenseServer streamingOnly(LicenseServer::Settings{.allowsPersistableKeys = false});
  auto refused = request("example.com/title-1", true);
  EXPECT_EQ(keySystem().makePersistableContentKey(refused, licenseFor(refused, streamingOnly)).error()->code(),
            code(AVError::Code::contentKeyNotPersistable));

  // Without a request context the result is noKeyRequestData, even for a licence from a persistent
  // request.
  EXPECT_EQ(keySystem().makePersistableContentKey(std::nullopt, licenseFor(refused)).error()->code(),
            code(AVError::Code::noKeyRequestData));
}

TEST_F(SimulatedKeySystemTest, KeyRequestDataFaultsApplyInTurnAndCertificatesAreChecked) {
  Data certificate = LicenseServer().settings().applicationCertificate;
  // Faults are used in injection order, one per call: the first call fails with
  // keyRequestDataFailed, the second fails with no error object, and the third succeeds.
  keySystem().injectKeyRequestDataFault(SimulatedKeySystem::KeyRequestDataFault::failure);
  keySystem().injectKeyRequestDataFault(SimulatedKeySystem::KeyRequestDataFault::noData);

  auto failed = keySystem().makeKeyRequestData(certificate, Data::fromString("t"), false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error()->code(), code(AVError::Code::keyRequestDataFailed));
  auto empty = keySystem().makeKeyRequestData(certificate, Data::fromString("t"), false);
  ASSERT_FALSE(empty);
  EXPECT_FALSE(empty.error());
  EXPECT_TRUE(keySystem().makeKeyRequestData(certificate, Data::fromString("t"), false));

  // Bytes that are not an application certificate give invalidApplicationCertificate.
  auto invalid = keySystem().makeKeyRequestData(Data::fromString("random bytes"), Data::fromString("t"), false);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error()->code(), code(AVError::Code::invalidApplicationCertificate));
}

TEST_F(SimulatedKeySystemTest, ServerAnswersOnlyKeyRequestDataForItsCertificate) {
  LicenseServer server;
  // Bytes that are not a serialized context are refused as malformedRequest in the server's own
  // error domain.
  auto malformed = server.handleLicenseRequest(Data::fromString("spc"));
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error()->domain(), LicenseServer::kErrorDomain);
  EXPECT_EQ(malformed.error()->code(), static_cast<int64_t>(LicenseServer::ErrorCode::malformedRequest));

  // The key system builds a request for another certificate, but the server answers only contexts
  // made with its own certificate.
  auto foreign = request("example.com/title-1", false, SimulatedKeySystem::makeApplicationCertificate("other.app"));
  EXPECT_EQ(server.handleLicenseRequest(foreign.serialize()).error()->code(),
            static_cast<int64_t>(LicenseServer::ErrorCode::unknownCertificate));
}

}  // namespace
