/*
 * Tests the shared audio session inside a fixture that gives every test a fresh
 * PlaybackSimulationScope along with the shared session. One test checks that a simulated failure
 * makes setCategory and setActive fail and leaves category and activity unchanged, and that
 * clearing the failure lets the change take effect. The other test checks that a simulated route
 * change updates currentRoute at once but posts its notification only when the main loop is
 * pumped.
 */
#include <gtest/gtest.h>

#include "platform/AVFoundation/AVAudioSession.h"
#include "tests/platform/AVFoundation/PlaybackRecorder.h"
#include "tests/support/MainLoop.h"
#include "tests/support/PlaybackSimulationScope.h"

using namespace platform;

namespace {

class AVAudioSessionTest : public ::testing::Test {
 protected:
  // world is declared before session, so it is constructed before sharedInstance is fetched and
  // destroyed after session.
  test_support::PlaybackSimulationScope world;
  std::shared_ptr<AVAudioSession> session = AVAudioSession::sharedInstance();
};

TEST_F(AVAudioSessionTest, RefusesChangesWhileAFailureIsSimulated) {
  auto failure = Error::make("NSOSStatusErrorDomain", 561017449);
  session->simulateFailure(failure);
  ErrorPtr error;
  EXPECT_FALSE(session->setCategory(AVAudioSessionCategoryPlayback, AVAudioSessionModeMoviePlayback,
                                    AVAudioSessionRouteSharingPolicy::longFormVideo,
                                    AVAudioSessionCategoryOptions::none, &error));
  EXPECT_EQ(error, failure);
  EXPECT_FALSE(session->setActive(true));
  // The refused call left the category at solo ambient, its value before any change.
  EXPECT_EQ(session->category(), AVAudioSessionCategorySoloAmbient);
  EXPECT_FALSE(session->isActive());

  session->simulateFailure(nullptr);
  EXPECT_TRUE(session->setCategory(AVAudioSessionCategoryPlayback, AVAudioSessionModeMoviePlayback,
                                   AVAudioSessionRouteSharingPolicy::longFormVideo,
                                   AVAudioSessionCategoryOptions::none));
  EXPECT_EQ(session->category(), AVAudioSessionCategoryPlayback);
  EXPECT_EQ(session->mode(), AVAudioSessionModeMoviePlayback);
  EXPECT_EQ(session->routeSharingPolicy(), AVAudioSessionRouteSharingPolicy::longFormVideo);
}

TEST_F(AVAudioSessionTest, RouteChangeIsAnnouncedOnTheMainQueue) {
  PlaybackRecorder recorder;
  recorder.listen(AVAudioSessionRouteChangeNotification, session, "route");
  EXPECT_TRUE(session->currentRoute().hasOutput(AVAudioSessionPortBuiltInSpeaker));

  session->simulateRouteChange({{AVAudioSessionPortAirPlay, "Living Room"}});
  EXPECT_TRUE(session->currentRoute().hasOutput(AVAudioSessionPortAirPlay));
  // Right after the change, the route is already updated but no notification has been delivered;
  // the notification arrives only when the main loop runs.
  EXPECT_EQ(recorder.count("route"), 0u);
  ASSERT_TRUE(test_support::pumpUntil([&] { return recorder.count("route") == 1; }));
}

}  // namespace
