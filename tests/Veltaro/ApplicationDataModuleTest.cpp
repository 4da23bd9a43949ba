/*
 * Drives the ApplicationDataModule script methods through a ScriptHostDriver against simulated
 * advertising, attribution, tracking and conversion-value services, with a loopback HTTP server in
 * place of the attribution endpoint. AttributionFixture sets the device's system version and
 * writes an Info.plist into a temporary home. It installs that plist as the main bundle, then
 * resets every simulation both when it is built and when it is destroyed, so the tests can run in
 * any order. Tests pick system versions on either side of 14.3 and 14 because the module behaves
 * differently there. They check both the values the calls resolve to and which services were read.
 */
#include "Veltaro/ApplicationDataModule.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Veltaro/AppDelegate.h"
#include "platform/AdServices/AAAttribution.h"
#include "platform/AdSupport/ASIdentifierManager.h"
#include "platform/AppTrackingTransparency/ATTrackingManager.h"
#include "platform/Foundation/Bundle.h"
#include "platform/ScriptHost/SplashScreen.h"
#include "platform/ScriptHost/URLSessionConfigurationProvider.h"
#include "platform/StoreKit/SKAdNetwork.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIDevice.h"
#include "tests/support/AppInstallation.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"
#include "tests/support/TemporaryHome.h"

using namespace platform;
using test_support::LoopbackRequest;
using test_support::LoopbackResponse;

namespace {

// Attribution details as the endpoint returns them. Only the Version3.1 dictionary is used, and
// the first test shows each of its keys coming back with an iosiad. prefix and its value's
// original type, so 1234 stays a number.
const std::string kAttributionDetails =
    R"({"Version3.1": {"iad-attribution": "true", "iad-campaign-id": 1234, "iad-keyword": "thrillers"}})";

// A device of the given system version whose app's Info names the loopback attribution endpoint, with
// every simulated advertising fact at its default.
struct AttributionFixture {
  // Declared first, so the system version is set before the other members are built, and this
  // member is destroyed last.
  test_support::DeviceProfileScope profile;
  test_support::TemporaryHome home;
  test_support::LoopbackServer server;
  // Captured during member initialization, before the constructor body replaces the main bundle,
  // so the destructor can put the previous bundle back.
  BundlePtr previousBundle = Bundle::main();
  test_support::ScriptHostDriver driver;

  // Passing false for withEndpoint leaves the AttributionEndpoint key out of the plist; the module
  // then logs the gap rather than failing the call.
  explicit AttributionFixture(const char* systemVersion, bool withEndpoint = true)
      : profile([systemVersion](DeviceProfile& device) { device.systemVersion = systemVersion; }) {
    server.start();
    std::ofstream info(home.path() + "/Info.plist");
    info << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>";
    if (withEndpoint) info << "<key>AttributionEndpoint</key><string>" << server.url("attribution") << "</string>";
    info << "</dict></plist>";
    // Closed explicitly, so the plist is complete on disk before a Bundle is made from the home
    // directory.
    info.close();
    Bundle::setMain(std::make_shared<Bundle>(home.path()));
    // Resetting here as well keeps facts changed by an earlier test, such as a disabled tracking
    // flag or a cleared token, out of this one.
    ASIdentifierManager::sharedManager()->resetSimulation();
    AAAttribution::resetSimulation();
    ATTrackingManager::resetSimulation();
    SKAdNetwork::resetConversionValues();
  }
  ~AttributionFixture() {
    Bundle::setMain(previousBundle);
    ASIdentifierManager::sharedManager()->resetSimulation();
    AAAttribution::resetSimulation();
    ATTrackingManager::resetSimulation();
    SKAdNetwork::resetConversionValues();
  }

  // Captures status and body by value, so the handler keeps them after this call returns.
  void answer(int status, std::string body) {
    server.handle("POST", "/attribution", [status, body](const LoopbackRequest&) {
      return LoopbackResponse{status, body, "application/json", {}};
    });
  }
  // Blocks until the script call settles. The returned record exposes the resolved value, the
  // rejection or the refusal.
  std::shared_ptr<test_support::ScriptCallRecord> call(const std::string& method, Array arguments = {}) {
    return driver.callAndWait("ApplicationDataModule", method, std::move(arguments));
  }
  // Read from the same simulated manager the module queries, so the tests can compare the module's
  // answer with it.
  std::string advertisingId() { return ASIdentifierManager::sharedManager()->advertisingIdentifier().uuidString(); }
};

}  // namespace

TEST(ApplicationDataModuleTest, MarketingDataCarriesTheAdvertisingIdAndTheAttributionDetailsFromTheEndpoint) {
  AttributionFixture fixture("14.2");
  fixture.answer(200, kAttributionDetails);
  auto call = fixture.call("getMarketingData");
  EXPECT_EQ(call->resolvedValue(),
            Value(Dictionary{{"advertisingId", fixture.advertisingId()},
                             {"extraAdData", Dictionary{{"iosiad.iad-attribution", "true"},
                                                        {"iosiad.iad-campaign-id", 1234},
                                                        {"iosiad.iad-keyword", "thrillers"}}}}));
  // Exactly one request shows the module asks the endpoint once per call. It uses POST and sends
  // the attribution token as the raw body.
  auto requests = fixture.server.requestsFor("attribution");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, *AAAttribution::attributionToken());

  // With tracking off, the identifier is dropped but the attribution details still come back, so
  // the two parts are filled in independently.
  ASIdentifierManager::sharedManager()->setAdvertisingTrackingEnabled(false);
  auto untracked = fixture.call("getMarketingData")->resolvedValue();
  EXPECT_FALSE(untracked.asDictionary().contains("advertisingId"));
  EXPECT_TRUE(untracked.asDictionary().contains("extraAdData"));
}

TEST(ApplicationDataModuleTest, AttributionFailuresStillResolveTheAdvertisingIdAlone) {
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  // Each case spoils the endpoint's answer differently: a non-200 status, a body that is not JSON,
  // no Version3.1, a Version3.1 that is not a dictionary, or an answer of over 100000 bytes that
  // is otherwise well formed. Every case must still resolve with advertisingId alone rather than
  // reject.
  for (const Case& c : std::initializer_list<Case>{
           {"server error", 500, kAttributionDetails},
           {"not JSON", 200, "<html>"},
           {"empty details", 200, "{}"},
           {"no Version3.1", 200, R"({"Version3.0": {"iad-attribution": "true"}})"},
           {"Version3.1 not a dictionary", 200, R"({"Version3.1": ["iad-attribution"]})"},
           {"oversized answer", 200, R"({"Version3.1": {"padding": ")" + std::string(100000, 'x') + "\"}}"},
       }) {
    // Labels any failure with the case name, since all the cases share one assertion.
    SCOPED_TRACE(c.name);
    AttributionFixture fixture("14.2");
    fixture.answer(c.status, c.body);
    EXPECT_EQ(fixture.call("getMarketingData")->resolvedValue(),
              Value(Dictionary{{"advertisingId", fixture.advertisingId()}}));
  }
  {
    AttributionFixture fixture("14.2");
    // Without a token, the module sends nothing to the endpoint at all.
    AAAttribution::setSimulatedToken(std::nullopt);
    EXPECT_EQ(fixture.call("getMarketingData")->resolvedValue(),
              Value(Dictionary{{"advertisingId", fixture.advertisingId()}}));
    EXPECT_TRUE(fixture.server.requests().empty());
  }
  // Built after the loop and the block have ended, so only this fixture's plist, which lacks the
  // endpoint, is in effect.
  AttributionFixture withoutEndpoint("14.2", false);
  test_support::LogCapture log;
  EXPECT_EQ(withoutEndpoint.call("getMarketingData")->resolvedValue(),
            Value(Dictionary{{"advertisingId", withoutEndpoint.advertisingId()}}));
  EXPECT_TRUE(log.contains("No attribution endpoint is set."));
  // The log must name the missing endpoint without ever carrying the token.
  EXPECT_FALSE(log.contains(*AAAttribution::attributionToken())) << "the token stays out of the log";
}

// From 14.3 on, getMarketingData resolves to null before touching any source. The identifier,
// token and request counters all stay at zero even though an endpoint answer is ready.
TEST(ApplicationDataModuleTest, MarketingDataIsNullFromFourteenThreeOnWithoutAskingAnything) {
  AttributionFixture fixture("14.3");
  fixture.answer(200, kAttributionDetails);
  EXPECT_EQ(fixture.call("getMarketingData")->resolvedValue(), Value());
  EXPECT_EQ(ASIdentifierManager::sharedManager()->readCount(), 0);
  EXPECT_EQ(AAAttribution::tokenRequestCount(), 0);
  EXPECT_TRUE(fixture.server.requests().empty());
}

TEST(ApplicationDataModuleTest, TrackingStatusComesFromTransparencyFromFourteenThreeAndTheAdvertisingSettingBefore) {
  struct Case {
    const char* systemVersion;
    ATTrackingManagerAuthorizationStatus status;
    bool advertisingTracking;
    const char* expected;
  };
  using Status = ATTrackingManagerAuthorizationStatus;
  // From 14.3 the tracking manager's own status is reported and the advertising flag is ignored,
  // as the 14.3 case with authorized and tracking off shows. Below 14.3 only the flag counts: 14.2
  // with denied but tracking on gives AUTHORIZED, and 12.4 with authorized but tracking off gives
  // DENIED.
  for (const Case& c : std::initializer_list<Case>{
           {"17.4", Status::notDetermined, true, "NOT_DETERMINED"},
           {"17.4", Status::restricted, true, "RESTRICTED"},
           {"14.3", Status::denied, true, "DENIED"},
           {"14.3", Status::authorized, false, "AUTHORIZED"},
           {"14.2", Status::denied, true, "AUTHORIZED"},
           {"12.4", Status::authorized, false, "DENIED"},
       }) {
    SCOPED_TRACE(std::string(c.systemVersion) + " " + c.expected);
    AttributionFixture fixture(c.systemVersion);
    ATTrackingManager::setSimulatedStatus(c.status);
    ASIdentifierManager::sharedManager()->setAdvertisingTrackingEnabled(c.advertisingTracking);
    EXPECT_EQ(fixture.call("getTrackingAuthorizationStatus")->resolvedValue(), Value(c.expected));
    // The transparency status is read exactly once on 14.3 and later, and never on earlier
    // versions.
    bool asksTransparency = UIDevice::compareVersions(c.systemVersion, "14.3") >= 0;
    EXPECT_EQ(ATTrackingManager::statusReadCount(), asksTransparency ? 1 : 0);
  }
}

TEST(ApplicationDataModuleTest, TrackingRequestAsksTheUserOnceAndTheStatusFollows) {
  AttributionFixture fixture("17.4");
  ATTrackingManager::setSimulatedAnswer(ATTrackingManagerAuthorizationStatus::denied);
  // Guarded by the mutex because the completions append to it while pumpUntil reads it.
  std::vector<ATTrackingManagerAuthorizationStatus> answers;
  std::mutex mutex;
  auto record = [&](ATTrackingManagerAuthorizationStatus status) {
    std::lock_guard lock(mutex);
    answers.push_back(status);
  };
  ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(record);
  // Changing the simulated answer before the second request has no effect: both completions get
  // denied, which shows the user is asked only once.
  ATTrackingManager::setSimulatedAnswer(ATTrackingManagerAuthorizationStatus::authorized);
  ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(record);
  ASSERT_TRUE(test_support::pumpUntil([&] {
    std::lock_guard lock(mutex);
    return answers.size() == 2;
  }));
  EXPECT_EQ(answers, (std::vector{ATTrackingManagerAuthorizationStatus::denied, ATTrackingManagerAuthorizationStatus::denied}));
  // The module's status then reports the stored answer.
  EXPECT_EQ(fixture.call("getTrackingAuthorizationStatus")->resolvedValue(), Value("DENIED"));
}

TEST(ApplicationDataModuleTest, BootTimeIsTheLaunchTimeInMilliseconds) {
  test_support::AppInstallation app;
  auto delegate = std::make_shared<veltaro::AppDelegate>();
  UIApplication::sharedApplication()->setDelegate(delegate);
  // Taken before launch, in milliseconds since 1970, so the boot time must not be earlier than
  // this value.
  double before = Date::now().timeIntervalSince1970() * 1000;
  ASSERT_TRUE(delegate->launchApplication(std::nullopt));
  test_support::ScriptHostDriver driver;
  auto bootTime = driver.callAndWait("ApplicationDataModule", "getBootTime")->resolvedValue();
  ASSERT_TRUE(bootTime.isNumber());
  // Equal to launchTime exactly, so the module passes on the delegate's recorded value instead of
  // reading a clock.
  EXPECT_EQ(bootTime.asDouble(), veltaro::AppDelegate::launchTime());
  EXPECT_GE(bootTime.asDouble(), before);
  // Tears down what launching installed (the splash screen, the delegate and the URL session
  // configuration provider), then pumps pending work so none of it leaks into the next test.
  SplashScreen::hide();
  UIApplication::sharedApplication()->setDelegate(nullptr);
  setURLSessionConfigurationProvider(nullptr);
  test_support::pumpPending();
}

TEST(ApplicationDataModuleTest, ConversionValuesOutsideOneToSixtyThreeAreRejectedAndOthersHandedOver) {
  AttributionFixture fixture("17.4");
  // The values 0, 64 and -1 sit just outside 1..63 on both sides and below zero. Each is rejected
  // with an empty code, no error object and a message naming the value.
  for (int64_t refused : {0, 64, -1}) {
    auto call = fixture.call("updatePostbackConversionValue", {refused});
    ASSERT_TRUE(call->isRejected()) << refused;
    EXPECT_EQ(call->rejection().code, "");
    EXPECT_EQ(call->rejection().message, "Conversion value must be >0 && <64, got " + std::to_string(refused));
    EXPECT_EQ(call->rejection().error, nullptr);
  }
  // The bounds 1 and 63 are accepted and resolve true at once. The hand-over to SKAdNetwork
  // happens later on the main loop, which is why pumpUntil waits for the values in call order.
  for (int64_t taken : {1, 63}) {
    EXPECT_EQ(fixture.call("updatePostbackConversionValue", {taken})->resolvedValue(), Value(true)) << taken;
  }
  EXPECT_TRUE(test_support::pumpUntil([] { return SKAdNetwork::conversionValues() == std::vector<int64_t>{1, 63}; }));
}

TEST(ApplicationDataModuleTest, RefusedConversionValueIsLoggedAndNothingIsHandedOverBeforeFourteen) {
  {
    AttributionFixture fixture("17.4");
    // Even when the network refuses the value, the script call still resolves true. The refusal
    // only shows up in the log once the main loop runs.
    SKAdNetwork::setConversionValueUpdateError(Error::make(SKAdNetwork::kErrorDomain, 10));
    test_support::LogCapture log;
    EXPECT_EQ(fixture.call("updatePostbackConversionValue", {7})->resolvedValue(), Value(true));
    EXPECT_TRUE(test_support::pumpUntil([&] { return log.contains("The conversion value 7 was refused: "); }))
        << log.allText();
  }
  // Below 14, the call resolves true but nothing is handed over, even after pending work has been
  // pumped.
  AttributionFixture older("13.7");
  EXPECT_EQ(older.call("updatePostbackConversionValue", {7})->resolvedValue(), Value(true));
  test_support::pumpPending();
  EXPECT_TRUE(SKAdNetwork::conversionValues().empty());
}

TEST(ApplicationDataModuleTest, CallsThatDoNotFitAreRefused) {
  AttributionFixture fixture("17.4");
  struct Case {
    const char* method;
    Array arguments;
  };
  // Calls whose argument count or types do not fit are refused by the host: extra arguments, no
  // argument, a string "7", a fractional 7.5, or two values.
  for (const Case& c : std::initializer_list<Case>{{"getMarketingData", {1}},
                                                   {"getTrackingAuthorizationStatus", {nullptr}},
                                                   {"getBootTime", {"now"}},
                                                   {"updatePostbackConversionValue", {}},
                                                   {"updatePostbackConversionValue", {"7"}},
                                                   {"updatePostbackConversionValue", {7.5}},
                                                   {"updatePostbackConversionValue", {7, 8}}}) {
    EXPECT_TRUE(fixture.driver.call("ApplicationDataModule", c.method, c.arguments)->refusal()) << c.method;
  }
  // Refused calls never reach SKAdNetwork.
  EXPECT_TRUE(SKAdNetwork::conversionValues().empty());
}
