/*
 * Checks that setIsActivated(isActivated, isSVOD) registers the expected subscription with the
 * shared registration center, and that calls that do not fit register nothing.
 */
#include "Veltaro/UniversalSearchModule.h"

#include <gtest/gtest.h>

#include "platform/VideoSubscriberAccount/VSSubscriptionRegistrationCenter.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;

// Each call must replace the previous registration: inactive clears it, active registers a paid
// subscription ending in the distant future, and SVOD also adds the one tier name.
TEST(UniversalSearchModuleTest, RegistrationFollowsTheLastReportedState) {
  auto center = VSSubscriptionRegistrationCenter::defaultSubscriptionRegistrationCenter();
  test_support::ScriptHostDriver driver;
  VSSubscription paid{VSSubscriptionAccessLevel::paid, Date::distantFuture(), {}};
  VSSubscription svod{VSSubscriptionAccessLevel::paid, Date::distantFuture(), {"VELTARO SUBSCRIPTION"}};
  struct Case {
    bool isActivated, isSVOD;
    std::optional<VSSubscription> expected;
  };
  for (const Case& c : std::initializer_list<Case>{{true, false, paid}, {true, true, svod}, {false, true, std::nullopt},
                                                   {true, true, svod}, {false, false, std::nullopt}}) {
    driver.callAndWait("UniversalSearchModule", "setIsActivated", {c.isActivated, c.isSVOD});
    EXPECT_EQ(center->currentSubscription(), c.expected) << c.isActivated << c.isSVOD;
  }
}

TEST(UniversalSearchModuleTest, CallsThatDoNotFitAreRefusedAndRegisterNothing) {
  auto center = VSSubscriptionRegistrationCenter::defaultSubscriptionRegistrationCenter();
  // Cleared first because the center is shared and an earlier test may have left a subscription in
  // it.
  center->setCurrentSubscription(std::nullopt);
  test_support::ScriptHostDriver driver;
  // A missing flag, a string or a number where a bool is needed, and one argument too many.
  for (const Array& arguments : {Array{true}, Array{true, "yes"}, Array{1, true}, Array{true, false, true}}) {
    EXPECT_TRUE(driver.call("UniversalSearchModule", "setIsActivated", arguments)->refusal())
        << Value(arguments).description();
  }
  EXPECT_EQ(center->currentSubscription(), std::nullopt);
}
