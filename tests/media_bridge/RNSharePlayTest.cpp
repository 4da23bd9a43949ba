/*
 * Exercises the SharePlay module through the script host inside a simulated group-activities
 * scope. One test walks a whole session: it starts the listener during an active call, creates a
 * session carrying the identifier set beforehand, receives another participant's video change
 * through the join callback, leaves the session and ends the call, checking the events the script
 * hears at each step. The other test checks how createSession rejects on an activation failure and
 * on an empty video URI, and which argument lists the bridge refuses.
 */
#include "media_bridge/RNSharePlay.h"

#include <gtest/gtest.h>

#include <utility>

#include "TarselAVFoundation/SharePlayActivity.h"
#include "TarselAVFoundation/SharePlayError.h"
#include "platform/GroupActivities/AnyGroupSession.h"
#include "platform/Foundation/Error.h"
#include "tests/support/GroupActivitiesScope.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using tarsel::SharePlayActivity;
using tarsel::SharePlayVideo;

namespace {

class RNSharePlayTest : public ::testing::Test {
 protected:
  // Collects the bodies of every recorded event with that name, in the order they arrived.
  std::vector<Value> bodies(const std::string& name) {
    std::vector<Value> found;
    for (const auto& event : driver.events(name)) found.push_back(*event.body);
    return found;
  }
  // True once the newest event with that name equals the body; an earlier match followed by a
  // different event doesn't count.
  bool heard(const std::string& name, const Value& body) {
    return test_support::pumpUntil([&] {
      auto all = bodies(name);
      return !all.empty() && all.back() == body;
    });
  }

  test_support::GroupActivitiesScope scope;
  test_support::ScriptHostDriver driver;
};

// The listener of the process's coordinator starts once, and the simulation's reset ends it for good,
// so the whole road is one test, run once per process.
TEST_F(RNSharePlayTest, StartJoinAndLeaveInACallWithTheScriptHearingEveryNotice) {
  static bool listenerUsed = false;
  // The static flag makes a second run of this test in the same process, such as under
  // --gtest_repeat, skip instead of starting the listener again.
  if (std::exchange(listenerUsed, true)) GTEST_SKIP() << "the process's session listener already ran";
  // The call is already active when the listener starts, so the first change event reports the
  // state found at start.
  scope.simulation().setFaceTimeCallActive(true);
  driver.addListener("RNSharePlay", "hasActiveFaceTimeCallChange");
  driver.addListener("RNSharePlay", "sessionStatusChange");
  // Sent with call rather than callAndWait because it registers a callback; its invocations are
  // collected and read later.
  auto joins = driver.call("RNSharePlay", "registerJoinSessionCallback");
  driver.callAndWait("RNSharePlay", "setSessionIdentifier", {"watch-party-1"});

  auto listening = driver.callAndWait("RNSharePlay", "startSessionListener");
  EXPECT_EQ(listening->resolvedValue(), Value("start_session_listener_success"));
  EXPECT_TRUE(heard("hasActiveFaceTimeCallChange", Dictionary{{"hasActiveFaceTimeCall", true}}))
      << "the call that was active before the listener";

  // The arguments are the video URI, three nulls and the title; the other test puts a language in
  // the second place.
  auto created = driver.callAndWait("RNSharePlay", "createSession",
                                    {"https://cdn.example/first/master.m3u8", nullptr, nullptr, nullptr, "The Show"});
  EXPECT_EQ(created->resolvedValue(), Value("create_session_success"));
  EXPECT_TRUE(heard("sessionStatusChange", Dictionary{{"sessionStatus", "active"}}));
  ASSERT_EQ(scope.simulation().sessions().size(), 1u);
  auto session = scope.simulation().sessions()[0];
  // The session's activity payload decodes to the identifier set before the session was created.
  EXPECT_EQ(SharePlayActivity::decode(session->activityPayload())->video.sessionIdentifier, "watch-party-1");
  EXPECT_TRUE(joins->callbackCalls().empty()) << "this device started the video";

  // Another participant moves the group to a video without a language: the script is handed it.
  session->setActivityPayload(SharePlayActivity{SharePlayVideo{std::nullopt, std::nullopt, "watch-party-1",
                                                               std::nullopt, "Next", *URL::fromString(
                                                                   "https://cdn.example/second/master.m3u8")}}
                                  .encode());
  // The remote change reaches the script as one callback call holding the new URI and a null
  // language.
  ASSERT_TRUE(joins->waitCallbackCalls(1));
  EXPECT_EQ(joins->callbackCalls().front(), (Array{"https://cdn.example/second/master.m3u8", nullptr}));

  EXPECT_EQ(driver.callAndWait("RNSharePlay", "leaveSession")->resolvedValue(), Value("leave_session_success"));
  EXPECT_TRUE(heard("sessionStatusChange", Dictionary{{"sessionStatus", "inactive"}}));

  scope.simulation().setFaceTimeCallActive(false);
  EXPECT_TRUE(heard("hasActiveFaceTimeCallChange", Dictionary{{"hasActiveFaceTimeCall", false}}));
}

TEST_F(RNSharePlayTest, AFailedActivationOrABadAddressRejectsAndBadArgumentsAreRefused) {
  scope.simulation().setFaceTimeCallActive(true);
  // Every activation fails with this error; the rejection's error is in the SharePlay domain
  // instead, with code 1 for the activation failure and 0 for the empty URI.
  scope.simulation().setActivationFailure(Error::make("GroupActivities.test", 1));
  const struct {
    const char* videoUri;
    const char* code;
    const char* message;
    int64_t errorCode;
  } cases[] = {
      {"https://cdn.example/master.m3u8", "failed_to_activate_activity",
       "The SharePlay activity could not be activated", 1},
      {"", "invalid_video_uri", "The video uri provided for the SharePlay session is invalid", 0},
  };
  for (const auto& test : cases) {
    auto call = driver.callAndWait("RNSharePlay", "createSession", {test.videoUri, "en", nullptr, nullptr, nullptr});
    ASSERT_TRUE(call->isRejected()) << test.code;
    EXPECT_EQ(call->rejection().code, test.code);
    EXPECT_EQ(call->rejection().message, test.message);
    ASSERT_TRUE(call->rejection().error);
    EXPECT_EQ(call->rejection().error->domain(), tarsel::kSharePlayErrorDomain);
    EXPECT_EQ(call->rejection().error->code(), test.errorCode);
    // A settle count of 1 shows the promise settled exactly once.
    EXPECT_EQ(call->settleCount(), 1);
  }

  // The rows give too few arguments, a number as the language, a null identifier, and an argument
  // to a method that takes none.
  const std::pair<const char*, Array> refused[] = {
      {"createSession", {"https://cdn.example/master.m3u8"}},
      {"createSession", {"https://cdn.example/master.m3u8", 1, nullptr, nullptr, nullptr}},
      {"setSessionIdentifier", {nullptr}},
      {"leaveSession", {"now"}},
  };
  for (const auto& [method, arguments] : refused) {
    EXPECT_TRUE(driver.call("RNSharePlay", method, arguments)->refusal()) << method;
  }
}

}  // namespace
