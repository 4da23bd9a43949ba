/*
 * Tests the ReCaptcha module as the script calls it, against a simulated service that issues and
 * verifies tokens. RecaptchaFixture points the main bundle at the app's resources, resets the
 * service, and restores both afterwards. Tests call initialize and then execute through the driver
 * and inspect resolved tokens or rejections. Some check tokens with the service's verifier. A
 * manual clock drives token expiry and the execute time-out.
 */
#include "Veltaro/ReCaptcha.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/Foundation/Bundle.h"
#include "platform/Recaptcha/RecaptchaError.h"
#include "platform/Simulation/SimulatedRecaptchaService.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"
#include "tests/support/TemporaryHome.h"

using namespace platform;
using veltaro::ReCaptcha;
using Failure = SimulatedRecaptchaService::Failure;

namespace {

// The service at its defaults and the app's resources as the main bundle.
struct RecaptchaFixture {
  // Saved so the destructor can restore it, since tests replace the main bundle.
  BundlePtr previousBundle = Bundle::main();
  test_support::ScriptHostDriver driver;

  RecaptchaFixture() {
    Bundle::setMain(std::make_shared<Bundle>(VELTARO_SOURCE_DIR "/Veltaro/Resources"));
    SimulatedRecaptchaService::shared()->reset();
  }
  ~RecaptchaFixture() {
    // Pending work runs before the reset, so late answers reach this test's service state rather
    // than the next test's.
    test_support::pumpPending();
    SimulatedRecaptchaService::shared()->reset();
    Bundle::setMain(previousBundle);
  }
  std::shared_ptr<test_support::ScriptCallRecord> call(const std::string& method, Array arguments = {}) {
    return driver.callAndWait("ReCaptcha", method, std::move(arguments));
  }
  // Returns an empty string when rejected, so a failed execute shows up as a failed expectation
  // rather than a throw.
  std::string token(const std::string& action) {
    auto call = this->call("execute", {action});
    EXPECT_TRUE(call->isResolved()) << action;
    return call->isResolved() ? call->resolvedValue().asString() : std::string();
  }
};

}  // namespace

TEST(ReCaptchaTest, TokensOfNamedActionsPassTheVerifierOnceForTheirOwnActionAndSiteKey) {
  RecaptchaFixture fixture;
  test_support::ManualClockScope clock;
  EXPECT_EQ(fixture.call("initialize")->resolvedValue(), Value());
  auto verifier = SimulatedRecaptchaService::shared();
  std::string login = fixture.token("login");
  std::string signup = fixture.token("signup/step_1");
  EXPECT_NE(login, signup);

  // A token passes only for its own action and site key.
  EXPECT_EQ(verifier->verify(login, ReCaptcha::kDefaultSiteKey, "signup").error, "action-mismatch");
  EXPECT_EQ(verifier->verify(login, "6LdOtherSiteKey0000000000000000000000000", "login").error, "invalid-site-key");
  EXPECT_TRUE(verifier->verify(login, ReCaptcha::kDefaultSiteKey, "login").success);
  // The second use of a valid token is refused, so each token verifies once.
  EXPECT_EQ(verifier->verify(login, ReCaptcha::kDefaultSiteKey, "login").error, "timeout-or-duplicate");
  std::string forged = login;
  // Flips the lowest bit of one character a third of the way in; the altered token is refused as
  // invalid input.
  forged[forged.size() / 3] ^= 1;
  EXPECT_EQ(verifier->verify(forged, ReCaptcha::kDefaultSiteKey, "login").error, "invalid-input-response");

  // 121 seconds on the manual clock is enough for the unused signup token to be refused.
  clock.advance(std::chrono::seconds(121));
  EXPECT_EQ(verifier->verify(signup, ReCaptcha::kDefaultSiteKey, "signup/step_1").error, "timeout-or-duplicate");
}

TEST(ReCaptchaTest, ExecuteBeforeInitializeIsRejected) {
  RecaptchaFixture fixture;
  auto call = fixture.call("execute", {"login"});
  ASSERT_TRUE(call->isRejected());
  EXPECT_EQ(call->rejection().code, "Not initialized.");
  EXPECT_EQ(call->rejection().message, "Call initialize first.");
  // An initialize-order rejection carries no service error, unlike the service failures below.
  EXPECT_EQ(call->rejection().error, nullptr);
}

TEST(ReCaptchaTest, SiteKeyIsASettingAndASecondInitializeTakesTheNewOne) {
  RecaptchaFixture fixture;
  test_support::TemporaryHome home;
  const std::string key = "6LdDeploymentKey000000000000000000000000";
  // An Info.plist whose ReCaptchaSiteKey gives the deployment key; it takes effect once the main
  // bundle points at this home.
  std::ofstream(home.path() + "/Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">"
                                                "<dict><key>ReCaptchaSiteKey</key><string>" + key +
                                                    "</string></dict></plist>";
  fixture.call("initialize");
  std::string before = fixture.token("login");
  Bundle::setMain(std::make_shared<Bundle>(home.path()));
  fixture.call("initialize");
  std::string after = fixture.token("login");
  auto verifier = SimulatedRecaptchaService::shared();
  // The token made before the switch still verifies with the default key, and the one after uses
  // the plist key.
  EXPECT_TRUE(verifier->verify(before, ReCaptcha::kDefaultSiteKey, "login").success);
  EXPECT_TRUE(verifier->verify(after, key, "login").success);
}

TEST(ReCaptchaTest, ServiceErrorsRejectWithTheirMessageDescriptionAndError) {
  struct Case {
    Failure failure;
    std::optional<std::set<std::string>> siteKeys;
    std::string action;
    std::string code;
    RecaptchaErrorCode errorCode;
  };
  // Network and internal failures map to their error codes. A site key list without the default
  // key gives an invalid site key, and an action with a space and "!" or an empty action is
  // invalid.
  for (const Case& c : std::initializer_list<Case>{
           {Failure::networkError, std::nullopt, "login", "Network error", RecaptchaErrorCode::networkError},
           {Failure::internalError, std::nullopt, "login", "Internal error", RecaptchaErrorCode::internalError},
           {Failure::none, std::set<std::string>{"another"}, "login", "Invalid site key",
            RecaptchaErrorCode::invalidSiteKey},
           {Failure::none, std::nullopt, "log in!", "Invalid action", RecaptchaErrorCode::invalidAction},
           {Failure::none, std::nullopt, "", "Invalid action", RecaptchaErrorCode::invalidAction},
       }) {
    SCOPED_TRACE(c.code + " " + c.action);
    RecaptchaFixture fixture;
    SimulatedRecaptchaService::shared()->setSettings({.failure = c.failure, .siteKeys = c.siteKeys});
    fixture.call("initialize");
    auto call = fixture.call("execute", {c.action});
    ASSERT_TRUE(call->isRejected());
    auto rejection = call->rejection();
    EXPECT_EQ(rejection.code, c.code);
    ASSERT_NE(rejection.error, nullptr);
    EXPECT_EQ(rejection.error->domain(), RecaptchaErrorDomain);
    EXPECT_EQ(rejection.error->code(), static_cast<int64_t>(c.errorCode));
    // The rejection message is the error's localized description.
    EXPECT_EQ(rejection.message, rejection.error->localizedDescription());
  }
}

TEST(ReCaptchaTest, SilentServiceTimesOutAfterTenSecondsOnTheClock) {
  RecaptchaFixture fixture;
  test_support::ManualClockScope clock;
  SimulatedRecaptchaService::shared()->setSettings({.failure = Failure::noAnswer, .siteKeys = std::nullopt});
  fixture.call("initialize");
  auto call = fixture.driver.call("ReCaptcha", "execute", {"login"});
  // Waits until the service has been asked, so the clock advances below count from the request.
  ASSERT_TRUE(test_support::pumpUntil([] { return SimulatedRecaptchaService::shared()->executeCount() == 1; }));
  clock.advance(std::chrono::milliseconds(9999));
  test_support::pumpPending();
  // 9999 ms is just short of the ten seconds, so no rejection yet; one more millisecond reaches
  // it.
  EXPECT_FALSE(call->isRejected());
  clock.advance(std::chrono::milliseconds(1));
  // The time-out may be scheduled a moment after the service was asked; due work runs on the next turn.
  ASSERT_TRUE(test_support::pumpUntil([&] {
    clock.advance(std::chrono::nanoseconds(0));
    return call->isRejected();
  }));
  EXPECT_EQ(call->rejection().code, "Timed out");
}

TEST(ReCaptchaTest, CallsThatDoNotFitAreRefused) {
  RecaptchaFixture fixture;
  struct Case {
    const char* method;
    Array arguments;
  };
  // initialize takes no arguments, and execute needs exactly one string; anything else is refused.
  for (const Case& c : std::initializer_list<Case>{
           {"initialize", {"key"}}, {"execute", {}}, {"execute", {7}}, {"execute", {nullptr}}, {"execute", {"a", "b"}}}) {
    EXPECT_TRUE(fixture.driver.call("ReCaptcha", c.method, c.arguments)->refusal()) << c.method;
  }
}
