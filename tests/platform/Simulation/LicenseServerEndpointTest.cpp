#include "platform/Simulation/LicenseServerEndpoint.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/AVFoundation/KeySystem/ContentKeyLicense.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"

namespace {

using platform::Data;

TEST(LicenseServerEndpointTest, AnswersBase64KeyRequestDataWithABase64Licence) {
  platform::LicenseServerEndpoint endpoint;
  ASSERT_TRUE(endpoint.start());
  auto url = endpoint.licenseUrl();
  httplib::Client client(url.substr(0, url.rfind('/')));

  auto request = platform::SimulatedKeySystem::shared().makeKeyRequestData(
      platform::LicenseServer().settings().applicationCertificate, Data::fromString("keys.example.com/t"), false);
  auto answered = client.Post("/license", request->serialize().base64EncodedString() + "\n", "text/plain");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  auto license = Data::fromBase64(answered->body);
  ASSERT_TRUE(license);
  auto opened = platform::ContentKeyLicense::open(*license, platform::SimulatedKeySystem::Settings().licenseServerSecret);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->license.contentId, "keys.example.com/t");

  for (const char* body : {"%%%", "c3Bj"}) {
    auto refused = client.Post("/license", body, "text/plain");
    ASSERT_TRUE(refused) << body;
    EXPECT_EQ(refused->status, 400) << body;
  }
}

TEST(LicenseServerEndpointTest, AnswersTheApplicationCertificateAndListensOnTheGivenPortWhenFree) {
  platform::LicenseServerEndpoint endpoint;
  ASSERT_TRUE(endpoint.start());
  httplib::Client client("http://127.0.0.1:" + std::to_string(endpoint.port()));
  auto answered = client.Get("/certificate");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(answered->body, platform::LicenseServer().settings().applicationCertificate.base64EncodedString());

  platform::LicenseServerEndpoint second;
  EXPECT_FALSE(second.start(endpoint.port())) << "the port is taken";
  const int port = endpoint.port();
  endpoint.stop();
  ASSERT_TRUE(second.start(port));
  EXPECT_EQ(second.licenseUrl(), "http://127.0.0.1:" + std::to_string(port) + "/license");
}

}  // namespace
