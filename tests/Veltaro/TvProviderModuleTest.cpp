/*
 * Exercises the TvProviderModule script module against the simulated TV provider: access status,
 * provider info, the sign-in screen, retries of a busy service, stored credentials, the settings
 * page and argument checks. Each ProviderFixture writes fresh simulator settings, granted access
 * unless the change says otherwise, into the shared simulator and shows a key window whose root
 * can host the sign-in screen. Its destructor pumps pending work and resets the simulator, so the
 * next fixture starts clean. The helpers fill the long argument lists, so each test names only
 * what varies. initializeTvModule must be called before a prompt can bring up the sign-in screen.
 */
#include "Veltaro/TvProviderModule.h"

#include <gtest/gtest.h>

#include "platform/Simulation/SimulatedTvProvider.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIWindow.h"
#include "platform/VideoSubscriberAccount/VSAccountManager.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using veltaro::TvProviderModule;
using Answer = SimulatedTvProvider::SignInAnswer;

namespace {

// The device's TV provider set up by change, a key window for the sign-in screen, and the host.
struct ProviderFixture {
  // The key window whose root controller receives the sign-in screen when a prompt shows it.
  std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect::make(0, 0, 390, 844));
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
  test_support::ScriptHostDriver driver;

  // change runs after the granted default, so a case can override access or anything else; a null
  // change keeps the defaults.
  explicit ProviderFixture(const std::function<void(SimulatedTvProvider::Settings&)>& change = nullptr) {
    SimulatedTvProvider::Settings settings;
    settings.accessStatus = VSAccountAccessStatus::granted;
    if (change) change(settings);
    SimulatedTvProvider::shared()->setSettings(settings);
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }
  ~ProviderFixture() {
    // Work still queued by the last call runs before the shared simulator is reset for the next
    // fixture.
    test_support::pumpPending();
    SimulatedTvProvider::shared()->reset();
  }

  std::shared_ptr<test_support::ScriptCallRecord> call(const std::string& method, Array arguments = {}) {
    // Unlike the screen fixture, nothing is pumped after the wait; tests that need queued work to
    // finish pump on their own.
    return driver.callAndWait("TvProviderModule", method, std::move(arguments));
  }
  // ASSERT_EQ inside a void helper returns only from this helper on failure; the test itself
  // carries on.
  void initialize() { ASSERT_EQ(call("initializeTvModule")->resolvedValue(), Value(true)); }
  // getProviderInfo(prompt, providers, featured, notImplemented, attemptCount).
  Value providerInfo(bool prompt, Value notImplemented = nullptr, int attemptCount = 0) {
    // providers and featured always go as null, and the answer is a four-element array whose last
    // element is an error name or null.
    return call("getProviderInfo", {prompt, nullptr, nullptr, std::move(notImplemented), attemptCount})->resolvedValue();
  }
  // readStoredCreds(prompt, providerId, verificationToken, channelIdentifier, attributes, attemptCount).
  std::shared_ptr<test_support::ScriptCallRecord> readCreds(bool prompt, Value attributes = Array{"userID"},
                                                            int attemptCount = 0) {
    // The token and channel are fixed so the stored-credentials test can look for them in the SAML
    // response.
    return call("readStoredCreds",
                {prompt, "SimulatedCable", "token-42", "channel-7", std::move(attributes), attemptCount});
  }
};

// The provider-info answer when no provider is signed in and no screen answered: four nulls.
Value nulls() { return Array{nullptr, nullptr, nullptr, nullptr}; }

}  // namespace

// Without a prompt the stored status comes back unchanged; with one, notDetermined is settled by
// the screen's answer, signIn giving granted and denyAccess denied, while restricted stays as it
// is.
TEST(TvProviderModuleTest, AccessStatusIsAskedOnlyWithThePrompt) {
  struct Case {
    VSAccountAccessStatus status;
    Answer answer;
    bool prompt;
    const char* expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {VSAccountAccessStatus::notDetermined, Answer::signIn, false, "notDetermined"},
           {VSAccountAccessStatus::notDetermined, Answer::signIn, true, "granted"},
           {VSAccountAccessStatus::notDetermined, Answer::denyAccess, true, "denied"},
           {VSAccountAccessStatus::restricted, Answer::signIn, true, "restricted"},
           {VSAccountAccessStatus::denied, Answer::signIn, false, "denied"},
           {VSAccountAccessStatus::granted, Answer::signIn, false, "granted"},
       }) {
    SCOPED_TRACE(c.expected);
    ProviderFixture fixture([&](auto& settings) {
      settings.accessStatus = c.status;
      settings.answer = c.answer;
    });
    // The status is answered as the string of its name.
    EXPECT_EQ(fixture.call("canAccessStoredCreds", {c.prompt})->resolvedValue(), Value(c.expected));
  }
}

// The expiry, in seconds since the reference date, is written with at least one decimal and
// appended to the provider after an underscore: 725846400 gives "725846400.0" and
// "Cable_725846400.0". Without an expiry the second element is the provider alone and the third is
// null.
TEST(TvProviderModuleTest, ProviderInfoNamesTheSignedInProviderAndItsExpiry) {
  struct Case {
    std::optional<Date> expiry;
    Value expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {Date::fromTimeIntervalSinceReferenceDate(725846400.25),
            Array{"Cable", "Cable_725846400.25", "725846400.25", nullptr}},
           {Date::fromTimeIntervalSinceReferenceDate(725846400), Array{"Cable", "Cable_725846400.0", "725846400.0", nullptr}},
           {std::nullopt, Array{"Cable", "Cable", nullptr, nullptr}},
       }) {
    ProviderFixture fixture([&](auto& settings) {
      settings.signedInProvider = "Cable";
      settings.authenticationExpirationDate = c.expiry;
    });
    EXPECT_EQ(fixture.providerInfo(false), c.expected);
  }
  // Nobody signed in and no initialize: even with a prompt no screen is shown, so four nulls come
  // back.
  ProviderFixture nobody;
  EXPECT_EQ(nobody.providerInfo(true), nulls());
}

TEST(TvProviderModuleTest, SignInOnThePresentedScreenAnswersWithTheNewAccountAndTakesTheScreenAway) {
  ProviderFixture fixture;
  EXPECT_EQ(fixture.providerInfo(true), nulls());  // no delegate yet, so no screen
  EXPECT_EQ(SimulatedTvProvider::shared()->signInScreenCount(), 0);

  // After initialize the same prompt shows the sign-in screen once, and the answer carries the
  // provider the simulator signs in with.
  fixture.initialize();
  EXPECT_EQ(fixture.providerInfo(true), Value(Array{"SimulatedCable", "SimulatedCable", nullptr, nullptr}));
  EXPECT_EQ(SimulatedTvProvider::shared()->signInScreenCount(), 1);
  // The screen is taken away after the call answers, so the test pumps until the root presents
  // nothing.
  EXPECT_TRUE(test_support::pumpUntil([&] { return fixture.root->presentedViewController() == nullptr; }));
  // Signed in now: the next question needs no screen.
  EXPECT_EQ(fixture.providerInfo(true), Value(Array{"SimulatedCable", "SimulatedCable", nullptr, nullptr}));
  EXPECT_EQ(SimulatedTvProvider::shared()->signInScreenCount(), 1);
}

// Cancel and deny answer with only an error name; providerNotAllowed keeps the provider beside
// UNSUPPORTED_PROVIDER. A provider in the notImplemented list is reported the same way even after
// signing in, while "b" against the list ["a"] signs in normally.
TEST(TvProviderModuleTest, ScreenAnswersOtherThanSignInComeBackAsErrorNames) {
  struct Case {
    Answer answer;
    std::string provider;
    Value notImplemented;
    Value expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           {Answer::cancel, "SimulatedCable", nullptr, Array{nullptr, nullptr, nullptr, "USER_CANCELLED"}},
           {Answer::denyAccess, "SimulatedCable", nullptr, Array{nullptr, nullptr, nullptr, "ACCESS_NOT_GRANTED"}},
           {Answer::providerNotAllowed, "Closed", nullptr, Array{"Closed", "Closed", nullptr, "UNSUPPORTED_PROVIDER"}},
           {Answer::signIn, "a", Array{"a"}, Array{"a", "a", nullptr, "UNSUPPORTED_PROVIDER"}},
           {Answer::signIn, "b", Array{"a"}, Array{"b", "b", nullptr, nullptr}},
       }) {
    // The expected array's description tells the cases apart in a failure.
    SCOPED_TRACE(c.expected.description());
    ProviderFixture fixture([&](auto& settings) {
      settings.answer = c.answer;
      settings.providerIdentifier = c.provider;
    });
    fixture.initialize();
    EXPECT_EQ(fixture.providerInfo(true, c.notImplemented), c.expected);
  }
}

TEST(TvProviderModuleTest, DelegateRefusesOnlyTheProvidersOfTheLastList) {
  ProviderFixture fixture;
  // The module the host holds is the delegate the account manager asks before authenticating a
  // provider.
  auto module = fixture.driver.host().module<TvProviderModule>("TvProviderModule");
  VSAccountManager manager;
  // Before any list is given, every provider may authenticate.
  EXPECT_TRUE(module->accountManagerShouldAuthenticateAccountProviderWithIdentifier(manager, "a"));
  // The notImplemented list of the latest getProviderInfo call decides which providers are
  // refused.
  fixture.providerInfo(false, Array{"a"});
  EXPECT_FALSE(module->accountManagerShouldAuthenticateAccountProviderWithIdentifier(manager, "a"));
  EXPECT_TRUE(module->accountManagerShouldAuthenticateAccountProviderWithIdentifier(manager, "b"));
  // A call with a null list replaces the earlier one, so "a" is allowed again.
  fixture.providerInfo(false);
  EXPECT_TRUE(module->accountManagerShouldAuthenticateAccountProviderWithIdentifier(manager, "a"));
}

// A busy answer is asked again while the attempt count stays under two. From 0 the service is
// asked at counts 0, 1 and 2, three requests in all, after which the error comes back with no
// provider; starting at 2 allows a single request. One busy answer from 0 takes two requests and
// then succeeds.
TEST(TvProviderModuleTest, BusyServiceIsAskedAgainUntilTheAttemptCountReachesTwo) {
  struct Case {
    int busyRequests;
    int attemptCount;
    int expectedRequests;
    Value expected;
  };
  Value busy = Array{"Cable", "Cable", nullptr, "SERVICE_TEMPORARILY_UNAVAILABLE"};
  for (const Case& c : std::initializer_list<Case>{
           {1, 0, 2, Array{"Cable", "Cable", nullptr, nullptr}},
           {5, 0, 3, Array{nullptr, nullptr, nullptr, "SERVICE_TEMPORARILY_UNAVAILABLE"}},
           {5, 2, 1, Array{nullptr, nullptr, nullptr, "SERVICE_TEMPORARILY_UNAVAILABLE"}},
       }) {
    ProviderFixture fixture([&](auto& settings) {
      settings.signedInProvider = "Cable";
      settings.temporarilyUnavailableRequests = c.busyRequests;
    });
    EXPECT_EQ(fixture.providerInfo(false, nullptr, c.attemptCount), c.expected);
    EXPECT_EQ(SimulatedTvProvider::shared()->requestCount(), c.expectedRequests);
  }
  // readStoredCreds retries the same way: two busy answers from 0 make three requests before the
  // credentials come back.
  ProviderFixture creds([](auto& settings) {
    settings.signedInProvider = "SimulatedCable";
    settings.temporarilyUnavailableRequests = 2;
  });
  EXPECT_TRUE(creds.readCreds(false)->isResolved());
  EXPECT_EQ(SimulatedTvProvider::shared()->requestCount(), 3);
}

TEST(TvProviderModuleTest, StoredCredsCarryTheSamlResponseAndNothingOfThemIsLogged) {
  ProviderFixture fixture([](auto& settings) { settings.signedInProvider = "SimulatedCable"; });
  test_support::LogCapture log;
  // An attribute the simulator does not know is asked beside userID and must be dropped from the
  // response.
  auto call = fixture.readCreds(false, Array{"userID", "unknownAttribute"});
  ASSERT_TRUE(call->isResolved());
  Value resolved = call->resolvedValue();
  const Array& creds = resolved.asArray();
  // The answer holds the provider, the SAML response and a null.
  ASSERT_EQ(creds.size(), 3u);
  EXPECT_EQ(creds[0], Value("SimulatedCable"));
  EXPECT_EQ(creds[2], Value());
  const std::string& saml = creds[1].asString();
  // The userID attribute carries the subscriber value, and the channel and token reappear as the
  // audience and as InResponseTo.
  EXPECT_NE(saml.find("<saml:Attribute Name=\"userID\"><saml:AttributeValue>subscriber-0001</saml:AttributeValue>"),
            std::string::npos);
  EXPECT_NE(saml.find("<saml:Audience>channel-7</saml:Audience>"), std::string::npos);
  EXPECT_NE(saml.find("InResponseTo=\"token-42\""), std::string::npos);
  EXPECT_EQ(saml.find("unknownAttribute"), std::string::npos);
  // Neither the subscriber value, the token, the provider nor any samlp element may reach the log.
  for (const char* secret : {"subscriber-0001", "token-42", "SimulatedCable", "samlp"}) {
    EXPECT_FALSE(log.contains(secret)) << secret;
  }
}

TEST(TvProviderModuleTest, StoredCredsRejectWithTheErrorNameOrNotAuthenticated) {
  {
    ProviderFixture signedIn([](auto& settings) { settings.signedInProvider = "SimulatedCable"; });
    // A signed-in provider without a SAML response is still rejected as not authenticated under
    // SSO_ERROR.
    auto call = signedIn.readCreds(false, nullptr);  // no attributes asked, so no SAML response
    ASSERT_TRUE(call->isRejected());
    EXPECT_EQ(call->rejection().code, "SSO_ERROR");
    EXPECT_EQ(call->rejection().message, "not authenticated");
  }
  ProviderFixture cancelling([](auto& settings) { settings.answer = Answer::cancel; });
  cancelling.initialize();
  // With a prompt, a cancelled sign-in screen rejects with its error name as the message.
  auto call = cancelling.readCreds(true);
  ASSERT_TRUE(call->isRejected());
  EXPECT_EQ(call->rejection().code, "SSO_ERROR");
  EXPECT_EQ(call->rejection().message, "USER_CANCELLED");
}

TEST(TvProviderModuleTest, SettingsOpenTheTvProviderPageFromThirteenOnAndTheAppsPageBefore) {
  // From 13.0 the settings call opens tv-provider-settings:, and on 12.4 app-settings:.
  for (auto [version, expected] : {std::pair{"12.4", "app-settings:"}, std::pair{"13.0", "tv-provider-settings:"}}) {
    // The profile is declared before the fixture so the version is set when the fixture is built;
    // the captures copy the bindings because structured bindings cannot be captured directly
    // before C++20.
    test_support::DeviceProfileScope profile([version = version](DeviceProfile& device) { device.systemVersion = version; });
    ProviderFixture fixture;
    fixture.call("openTVProviderSettings");
    // The URL is opened after the call answers, so the test pumps until the last opened URL
    // matches.
    ASSERT_TRUE(test_support::pumpUntil([expected = expected] {
      auto opened = UIApplication::sharedApplication()->openedURLs();
      return !opened.empty() && opened.back() == expected;
    })) << version;
  }
}

TEST(TvProviderModuleTest, CallsThatDoNotFitTheirParametersAreRefused) {
  ProviderFixture fixture;
  struct Case {
    const char* method;
    Array arguments;
  };
  // Each case breaks one parameter rule: a wrong count, a string or number where another type is
  // needed, a null provider id, or a fractional attempt count.
  for (const Case& c : std::initializer_list<Case>{
           {"initializeTvModule", {true}},
           {"canAccessStoredCreds", {}},
           {"canAccessStoredCreds", {"yes"}},
           {"getProviderInfo", {true, nullptr, nullptr, nullptr}},
           {"getProviderInfo", {true, Array{1}, nullptr, nullptr, 0}},
           {"getProviderInfo", {true, nullptr, nullptr, nullptr, 0.5}},
           {"readStoredCreds", {true, nullptr, nullptr, nullptr, nullptr, 0}},
           {"readStoredCreds", {true, "p", 3, nullptr, nullptr, 0}},
           {"readStoredCreds", {true, "p", nullptr, nullptr, nullptr, 0, 1}},
           {"openTVProviderSettings", {1}},
       }) {
    auto call = fixture.driver.call("TvProviderModule", c.method, c.arguments);
    EXPECT_TRUE(call->refusal()) << c.method << " " << Value(c.arguments).description();
  }
}
