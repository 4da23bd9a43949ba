/*
 * Drives Video end to end against simulated playback, a manual clock, a simulated network and a
 * temporary home. It checks state changes around seeks and where seek targets end up. It also
 * covers what calls made before a player exists do, and how audio and text requests select tracks,
 * including over AirPlay. Picture in picture, audio session errors and following a SharePlay group
 * session are covered too. A VideoEventRecorder attached to each Video collects states and event
 * payloads, and tests wait on it.
 */
#include "TarselAVFoundation/Video.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TarselAVFoundation/SharePlayActivity.h"
#include "TarselAVFoundation/SharePlayCoordinator.h"
#include "TarselAVFoundation/SharePlaySession.h"
#include "platform/AVFoundation/AVAudioSession.h"
#include "platform/AVKit/AVPictureInPictureController.h"
#include "platform/Foundation/URL.h"
#include "platform/AVFoundation/SimulatedNetwork.h"
#include "platform/UIKit/UIView.h"
#include "tests/TarselAVFoundation/VideoEventRecorder.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/FixturePath.h"
#include "tests/support/GroupActivitiesScope.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/PlaybackSimulationScope.h"
#include "tests/support/TemporaryHome.h"

using namespace tarsel;
using namespace platform;
using namespace std::chrono_literals;

namespace {

const std::string kClearTitle = test_support::fixtureUrl("hls/clear/master.m3u8");  // 4 s
const std::string kShortTitle = test_support::fixtureUrl("hls/short/master.m3u8");  // 0.8 s
const std::string kLiveTitle = test_support::fixtureUrl("hls/live/master.m3u8");

// A null pointer becomes a null Value, matching the payload reported when no track is selected.
Dictionary track(const char* language, const char* type) {
  return Dictionary{{"language", language ? Value(language) : Value()}, {"type", type ? Value(type) : Value()}};
}

class VideoControlsTest : public ::testing::Test {
 public:
  ~VideoControlsTest() override {
    // Every video made by the fixture or by startVideo is disposed, then pending main-loop work
    // runs while the fixture's scopes still exist.
    for (const auto& player : videos) player->dispose();
    test_support::pumpPending();
  }

  // A new, bound video, which becomes the one the helpers below use.
  void startVideo() {
    // The previous video stays in videos, so the destructor still disposes it.
    video = Video::make();
    events = VideoEventRecorder::attach(*video);
    view = std::make_shared<UIView>(CGRect{{0, 0}, {320, 180}});
    video->bindView(view);
    videos.push_back(video);
  }
  void loadAndPlay(const std::string& manifestUri) {
    // Waits until PLAYING; on failure it prints the last state seen.
    video->load(manifestUri, std::nullopt, std::nullopt, 0);
    ASSERT_TRUE(events->waitForState("PLAYING")) << events->lastState();
  }
  AVPlayerPtr shownPlayer() const {
    // The shown player is read from the view's first sublayer when that layer is an AVPlayerLayer,
    // and is null otherwise.
    auto layer = std::dynamic_pointer_cast<AVPlayerLayer>(view->layer()->sublayers().front());
    return layer ? layer->player() : nullptr;
  }
  // Seeks, then waits for the completion and for the state to settle on expected.
  void seekAndExpect(double seconds, const std::string& expected) {
    // Counting first means a completion from an earlier seek cannot satisfy the wait.
    size_t completions = events->count("seekCompleted");
    video->seekTo(seconds);
    ASSERT_TRUE(events->waitForCount("seekCompleted", completions + 1));
    ASSERT_TRUE(events->waitForState(expected)) << "state after the seek: " << events->lastState();
  }

  test_support::TemporaryHome home;
  test_support::ManualClockScope clock;
  test_support::PlaybackSimulationScope simulation;
  std::shared_ptr<Video> video = Video::make();
  std::shared_ptr<VideoEventRecorder> events = VideoEventRecorder::attach(*video);
  std::shared_ptr<UIView> view = std::make_shared<UIView>(CGRect{{0, 0}, {320, 180}});
  std::vector<std::shared_ptr<Video>> videos{video};
};

// Each case builds a fresh video, brings it to a start state, seeks, then checks the resulting
// state and position. Cases left paused or buffering must then reach PLAYING on play().
TEST_F(VideoControlsTest, SeekFromEveryStateLeavesTheMachineWhereThePlayerIs) {
  struct Case {
    const char* from;
    std::function<void(VideoControlsTest&)> reach;
    double position;
    const char* after;
    bool thenPlays;  // with media arriving, play() afterwards reaches PLAYING
  };
  const Case cases[] = {
      // Seek is ignored while preparing; the load then plays on from the new position.
      {"PREPARING",
       [](VideoControlsTest& t) {
         t.video->load(kClearTitle, std::nullopt, std::nullopt, 0);
         // Waiting without the main loop keeps the load from moving past PREPARING before the
         // seek.
         ASSERT_TRUE(t.events->waitForStateWithoutMainLoop("PREPARING"));
       },
       2, "PLAYING", false},
      {"PREPARED",
       [](VideoControlsTest& t) {
         t.video->load(kClearTitle, std::nullopt, std::nullopt, 0);
         t.video->pause();
         ASSERT_TRUE(t.events->waitForState("PREPARED"));
       },
       2, "PAUSED", true},
      {"PLAYING", [](VideoControlsTest& t) { t.loadAndPlay(kClearTitle); }, 2, "PLAYING", false},
      {"PAUSED",
       [](VideoControlsTest& t) {
         t.loadAndPlay(kClearTitle);
         t.video->pause();
         ASSERT_TRUE(t.events->waitForState("PAUSED"));
       },
       2, "PAUSED", true},
      {"BUFFERING",
       [](VideoControlsTest& t) {
         t.loadAndPlay(kClearTitle);
         // Zero throughput starves the player so it falls into BUFFERING.
         SimulatedNetwork::setThroughput(0);
         ASSERT_TRUE(t.events->waitForState("BUFFERING"));
       },
       2, "BUFFERING", true},
      {"ENDED",
       [](VideoControlsTest& t) {
         t.loadAndPlay(kClearTitle);
         // Five seconds moves past the end of the 4 s title.
         t.clock.advance(5s);
         ASSERT_TRUE(t.events->waitForState("ENDED"));
       },
       1, "PAUSED", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.from);
    startVideo();
    test.reach(*this);
    ASSERT_EQ(events->lastState(), test.from);
    seekAndExpect(test.position, test.after);
    EXPECT_EQ(video->getCurrentPosition(), test.position);
    // Restored before play() so the buffering case can recover and the next case starts with
    // normal throughput.
    SimulatedNetwork::setThroughput(SimulatedNetwork::kDefaultThroughput);
    if (test.thenPlays) {
      video->play();
      ASSERT_TRUE(events->waitForState("PLAYING")) << events->lastState();
    }
  }
}

// A second seek during the first reports both completions, but the state goes to SEEKING only once
// and returns to PLAYING only once, at the second target.
TEST_F(VideoControlsTest, SeekWhileSeekingKeepsTheSavedStateAndReplaysItOnce) {
  startVideo();
  loadAndPlay(kClearTitle);
  events->clear();
  video->seekTo(1);
  video->seekTo(2);
  ASSERT_TRUE(events->waitForCount("seekCompleted", 2));
  ASSERT_TRUE(events->waitForState("PLAYING"));
  EXPECT_EQ(events->states(), (std::vector<std::string>{"SEEKING", "PLAYING"}));
  EXPECT_EQ(video->getCurrentPosition(), 2.0);
}

// The expectations fit min(requested, duration − 1) with a floor of 0. The 4 s title gives 3 for
// both 4 and 100. The 0.8 s title gives −0.2, which is floored to 0.
TEST_F(VideoControlsTest, SeekTargetStaysInsideTheTitle) {
  struct Case {
    const char* name;
    const std::string& title;
    double requested;
    double expected;
  };
  const Case cases[] = {
      {"inside", kClearTitle, 2.5, 2.5},
      {"at the end", kClearTitle, 4, 3},
      {"beyond the end", kClearTitle, 100, 3},
      {"negative", kClearTitle, -5, 0},
      {"end of a title under one second", kShortTitle, 10, 0},
      {"live, negative", kLiveTitle, -5, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    startVideo();
    loadAndPlay(test.title);
    seekAndExpect(test.requested, "PLAYING");
    EXPECT_EQ(video->getCurrentPosition(), test.expected);
  }
  // The last video loaded is the live title.
  EXPECT_EQ(video->isLiveStream(), true);
}

// Before a view and a load, the controls only log and the getters return empty values. Volume and
// AirPlay are stored and applied once the player is set up, but the seek is dropped.
TEST_F(VideoControlsTest, CallsWithoutAPlayerAreLoggedAndSettingsKeptForTheSetUp) {
  test_support::LogCapture log;
  video->play();
  video->pause();
  video->seekTo(3);
  video->setVolume(0.25);
  video->setAirPlayEnabled(true);
  EXPECT_FALSE(video->requestPip(true));
  EXPECT_FALSE(video->getCurrentPosition());
  EXPECT_FALSE(video->getDuration());
  EXPECT_FALSE(video->isLiveStream());
  EXPECT_FALSE(video->isAirPlayRouteActive());
  for (const char* line : {"Player not yet loaded when calling play", "Player not yet loaded when calling pause",
                           "Player not yet loaded when calling seekTo",
                           "Player not yet loaded when calling setVolume, storing for later.",
                           "Player not available when setting external playback enabled, storing for later"}) {
    EXPECT_TRUE(log.contains(line)) << line;
  }

  // The AirPlay route is changed before the load, so it is already active when the player comes
  // up.
  AVAudioSession::sharedInstance()->simulateRouteChange({{AVAudioSessionPortAirPlay, "Living room"}});
  video->bindView(view);
  loadAndPlay(kClearTitle);
  ASSERT_TRUE(events->waitForCount("volume", 1));
  EXPECT_EQ(events->payloads("volume").front(), (Dictionary{{"volume", 0.25}}));
  EXPECT_TRUE(log.contains("Found pending initial volume, setting now."));
  EXPECT_TRUE(log.contains("Found pending external playback, setting now"));
  EXPECT_TRUE(shownPlayer()->usesExternalPlaybackWhileExternalScreenIsActive());
  EXPECT_TRUE(video->isAirPlayRouteActive());
  EXPECT_EQ(video->getCurrentPosition(), 0.0);  // the seek before the load is not kept
}

TEST_F(VideoControlsTest, TrackRequestsSelectByLanguageAndType) {
  struct Case {
    const char* name;
    std::function<void(Video&)> request;
    const char* event;
    Dictionary expected;
  };
  // The cases run in order on one video, and each starts from the selection the previous one left.
  const Case cases[] = {
      {"audio", [](Video& v) { v.setAudioTrack("fr", "Program"); }, "audioTrack", track("fr", "Program")},
      {"described audio", [](Video& v) { v.setAudioTrack("en", "Descriptive"); }, "audioTrack",
       track("en", "Descriptive")},
      {"unknown audio language keeps the selection", [](Video& v) { v.setAudioTrack("de", "Program"); },
       "audioTrack", track("en", "Descriptive")},
      {"subtitles", [](Video& v) { v.setTextTrack("es", "Subtitles"); }, "textTrack", track("es", "Subtitles")},
      {"forced", [](Video& v) { v.setTextTrack("fr", "Forced"); }, "textTrack", track("fr", "Forced")},
      {"forced-only option does not transcribe dialog", [](Video& v) { v.setTextTrack("fr", "Subtitles"); },
       "textTrack", track(nullptr, nullptr)},
      {"closed captions need sound descriptions", [](Video& v) { v.setTextTrack("en", "ClosedCaptions"); },
       "textTrack", track(nullptr, nullptr)},
      {"text back on", [](Video& v) { v.setTextTrack("en", "SDH-less"); }, "textTrack", track("en", "Subtitles")},
      {"empty language turns text off", [](Video& v) { v.setTextTrack("", "Subtitles"); }, "textTrack",
       track(nullptr, nullptr)},
  };
  startVideo();
  loadAndPlay(kClearTitle);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Counted first so that only a new event satisfies the wait.
    size_t before = events->count(test.event);
    test.request(*video);
    ASSERT_TRUE(events->waitForCount(test.event, before + 1));
    EXPECT_EQ(events->payloads(test.event).back(), test.expected);
  }
}

// An audio request made before any item is applied at the first load. A text request made after
// stop raises no event until the next load applies it.
TEST_F(VideoControlsTest, TrackRequestsWithoutAnItemOrAfterStopWaitForTheNextSetUp) {
  video->setAudioTrack("fr", "Program");
  video->bindView(view);
  loadAndPlay(kClearTitle);
  ASSERT_TRUE(events->waitForCount("audioTrack", 1));
  EXPECT_EQ(events->payloads("audioTrack").front(), track("fr", "Program"));

  video->stop();
  ASSERT_TRUE(events->waitForState("PAUSED"));
  video->setTextTrack("es", "Subtitles");
  // Gives any queued event the chance to arrive before the count is checked.
  test_support::pumpPending();
  EXPECT_EQ(events->count("textTrack"), 0u);

  video->load(kClearTitle, std::nullopt, std::nullopt, 0);
  ASSERT_TRUE(events->waitForCount("textTrack", 1));
  EXPECT_EQ(events->payloads("textTrack").front(), track("es", "Subtitles"));
}

// On an AirPlay route, one audio request reports both audio and text tracks. Returning to the
// speaker applies the selection again and reports the same audio track.
TEST_F(VideoControlsTest, AirPlayRouteReportsTracksThroughTheSelectionAndItsEndReappliesThem) {
  startVideo();
  video->setAirPlayEnabled(true);
  AVAudioSession::sharedInstance()->simulateRouteChange({{AVAudioSessionPortAirPlay, "Living room"}});
  loadAndPlay(kClearTitle);
  ASSERT_TRUE(video->isAirPlayRouteActive());

  // With AirPlay the selection change reports both tracks.
  video->setAudioTrack("fr", "Program");
  ASSERT_TRUE(events->waitForCount("audioTrack", 1));
  ASSERT_TRUE(events->waitForCount("textTrack", 1));
  EXPECT_EQ(events->payloads("audioTrack").back(), track("fr", "Program"));

  // Back on the speaker, the selections are applied again and reported.
  AVAudioSession::sharedInstance()->simulateRouteChange({{AVAudioSessionPortBuiltInSpeaker, "Speaker"}});
  ASSERT_TRUE(events->waitForCount("audioTrack", 2));
  EXPECT_EQ(events->payloads("audioTrack").back(), track("fr", "Program"));
  EXPECT_FALSE(video->isAirPlayRouteActive());
}

TEST_F(VideoControlsTest, PictureInPictureStartsAndStopsOnRequest) {
  test_support::LogCapture log;
  // Enabling before a view exists only logs and records the request as pending.
  video->enablePip(true);
  EXPECT_TRUE(log.contains("Video not yet available, setting pip initialize to pending"));
  video->bindView(view);
  // Binding the view sets the playback audio category.
  EXPECT_EQ(AVAudioSession::sharedInstance()->category(), AVAudioSessionCategoryPlayback);
  loadAndPlay(kClearTitle);

  EXPECT_TRUE(video->requestPip(true));
  ASSERT_TRUE(events->waitForCount("pipWillStart", 1));
  ASSERT_TRUE(events->waitForCount("pipDidStart", 1));
  EXPECT_TRUE(video->requestPip(true));  // already active: nothing more
  EXPECT_TRUE(video->requestPip(false));
  ASSERT_TRUE(events->waitForCount("pipWillStop", 1));
  ASSERT_TRUE(events->waitForCount("pipDidStop", 1));
  EXPECT_EQ(events->count("pipWillStart"), 1u);
  EXPECT_EQ(events->count("pipDidStart"), 1u);
}

// requestPip answers false when picture in picture was never enabled, when the controller could
// not be made, and when the device does not support it.
TEST_F(VideoControlsTest, RequestPipAnswersFalseWithoutAController) {
  struct Case {
    const char* name;
    bool enable;
    bool creationFails;
    bool deviceSupportsPip;
  };
  const Case cases[] = {
      {"never enabled", false, false, true},
      {"controller could not be made", true, true, true},
      {"device without picture in picture", true, false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    test_support::DeviceProfileScope device(
        [&](DeviceProfile& profile) { profile.pictureInPictureSupported = test.deviceSupportsPip; });
    AVPictureInPictureController::simulateCreationFailure(test.creationFails);
    startVideo();
    if (test.enable) video->enablePip(false);
    video->load(kClearTitle, std::nullopt, std::nullopt, 0);
    EXPECT_FALSE(video->requestPip(true));
    // Reset at the end of each case so the next one can make a controller.
    AVPictureInPictureController::simulateCreationFailure(false);
  }
}

TEST_F(VideoControlsTest, AudioSessionFailureIsPrinted) {
  AVAudioSession::sharedInstance()->simulateFailure(Error::make("AudioSession", 560557684));
  test_support::LogCapture log;
  Video::configureAudioSession();
  bool printed = false;
  for (const auto& line : log.printedLines()) {
    // rfind at position 0 is a prefix test: the line must start with the message.
    printed = printed || line.rfind("Error setting audio session category and mode: ", 0) == 0;
  }
  EXPECT_TRUE(printed) << log.allText();
}

// The group session starts before the video exists, and the video's SharePlay session picks it up
// asynchronously. Once the item is playing, the shown player's coordinator follows that session,
// has the SharePlay session as its delegate, and reports the group video's identifier.
TEST_F(VideoControlsTest, PlayerFollowsTheGroupSessionOnceTheItemIsReady) {
  test_support::GroupActivitiesScope groups;
  // The shared coordinator listens for sessions once per process, as the app does.
  SharePlayCoordinator::shared()->startSessionListener();
  auto groupSession = groups.simulation().startSessionFromParticipant(SharePlayActivity{SharePlayVideo{
      std::nullopt, std::nullopt, "group-title", std::nullopt, std::nullopt, *URL::fromString(kClearTitle)}});
  startVideo();
  auto sharePlay = video->sharePlaySession()->getSharePlaySession();
  ASSERT_TRUE(test_support::pumpUntil([&] { return sharePlay->groupSession() != nullptr; }));

  loadAndPlay(kClearTitle);
  auto coordinator = shownPlayer()->playbackCoordinator();
  EXPECT_EQ(coordinator->coordinatedSession(), groupSession);
  EXPECT_EQ(coordinator->delegate(), sharePlay);
  EXPECT_EQ(coordinator->identifierForPlayerItem(nullptr), "group-title");
  EXPECT_TRUE(sharePlay->hasPlayerRef());
}

}  // namespace
