/*
 * Tests the video module as the script host sees it, on top of a shared media bridge fixture that
 * supplies the driver, loopback server, manual clock, module and recorded states. Players are made
 * with playerInitialize and bound to a view. They then load a clear or protected title and report
 * states, track, volume, bitrate and size events back to the script. The tests cover a full clear
 * playback with controls, one player replacing the next, calls queued before the player exists,
 * licence handling with log redaction, answers and refusals without a player, and which module
 * instance sends the events.
 */
#include "media_bridge/RNVideo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/Foundation/Data.h"
#include "platform/Simulation/LicenseServer.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"
#include "tests/media_bridge/MediaBridgeFixture.h"
#include "tests/support/LogCapture.h"

using namespace platform;
using namespace std::chrono_literals;
using test_support::pumpUntil;

namespace {

class RNVideoTest : public ::testing::Test, public MediaBridgeFixture {
 protected:
  // Registers a listener on the module for each event name.
  void listen(const std::vector<std::string>& names) {
    for (const auto& name : names) driver.addListener("RNVideo", name);
  }
  // Calls the method, waits for the call to settle, and returns the resolved value.
  Value resolved(const std::string& method, Array arguments = {}) {
    auto call = driver.callAndWait("RNVideo", method, std::move(arguments));
    return call->resolvedValue();
  }
  bool waitForEvent(const std::string& name, size_t count = 1) { return driver.waitForEvents(name, count); }
  // Body of the newest event with that name; at least one must have been recorded, since back() on
  // an empty list is undefined.
  Value lastBody(const std::string& name) { return *driver.events(name).back().body; }
};

TEST_F(RNVideoTest, ClearTitlePlaysThroughItsStatesAndAnswersTheScriptsControls) {
  listen({"RNVideo.playbackStateChanged", "RNVideo.videoSizeChanged", "RNVideo.bitrateChanged",
          "RNVideo.bandwidthChanged", "RNVideo.volumeChanged", "RNVideo.audioTrackChanged",
          "RNVideo.textTrackChanged"});
  initializeBoundPlayer();
  driver.callAndWait("RNVideo", "load", {server.url("hls/clear/master.m3u8"), nullptr, nullptr, 0});
  // When the wait times out, the printed list shows the states that were reached.
  ASSERT_TRUE(waitForState("PLAYING")) << testing::PrintToString(states());
  // The states go from IDLE through PREPARING and PREPARED to PLAYING, with no others in between.
  EXPECT_EQ(states(), (std::vector<std::string>{"IDLE", "PREPARING", "PREPARED", "PLAYING"}));
  ASSERT_TRUE(waitForEvent("RNVideo.bitrateChanged"));
  EXPECT_EQ(lastBody("RNVideo.bitrateChanged"), Value(Dictionary{{"bitrate", 2'200'000.0}}));
  ASSERT_TRUE(waitForEvent("RNVideo.bandwidthChanged"));

  // The clear title is 4 seconds long, which later lets a 5 s clock advance run it to its end.
  EXPECT_EQ(resolved("getDuration"), Value(4.0));
  EXPECT_EQ(resolved("isLiveStream"), Value(false));
  EXPECT_EQ(resolved("getVideoCodec"), Value("avc1"));
  EXPECT_EQ(resolved("getAudioCodec"), Value("mp4a"));
  EXPECT_EQ(resolved("zoomIn"), Value(true));
  EXPECT_EQ(resolved("zoomOut"), Value(true));

  driver.callAndWait("RNVideo", "setVolume", {0.25});
  ASSERT_TRUE(waitForEvent("RNVideo.volumeChanged"));
  EXPECT_EQ(lastBody("RNVideo.volumeChanged"), Value(Dictionary{{"volume", 0.25}}));
  driver.callAndWait("RNVideo", "setAudioTrack", {"fr", "Program"});
  // Waits until the newest audio track event has a language and that language is fr.
  ASSERT_TRUE(pumpUntil([&] {
    auto events = driver.events("RNVideo.audioTrackChanged");
    return !events.empty() && events.back().body->find("language") && *events.back().body->find("language") == "fr";
  }));
  driver.callAndWait("RNVideo", "setTextTrack", {"es", "Subtitles"});
  ASSERT_TRUE(pumpUntil([&] {
    auto events = driver.events("RNVideo.textTrackChanged");
    return !events.empty() && events.back().body->find("language") && *events.back().body->find("language") == "es";
  }));

  driver.callAndWait("RNVideo", "seekTo", {2.5});
  // The player's own position is polled first, so the module is asked only once the seek has
  // landed.
  ASSERT_TRUE(pumpUntil([&] { return module()->video()->getCurrentPosition() == 2.5; }));
  EXPECT_EQ(resolved("getCurrentPosition"), Value(2.5));
  driver.callAndWait("RNVideo", "pause");
  ASSERT_TRUE(waitForState("PAUSED"));
  driver.callAndWait("RNVideo", "play");
  ASSERT_TRUE(waitForState("PLAYING"));
  // With the manual clock, advancing 5 s from the 2.5 s position runs the 4 s title past its end.
  clock.advance(5s);
  ASSERT_TRUE(waitForState("ENDED")) << testing::PrintToString(states());
  // By the end a size event has been sent, and its body has a pixel ratio.
  ASSERT_TRUE(waitForEvent("RNVideo.videoSizeChanged"));
  EXPECT_TRUE(lastBody("RNVideo.videoSizeChanged").find("pixelRatio"));
}

TEST_F(RNVideoTest, ASecondPlayerInitializeDisposesTheFirstSoOnePlayerPlays) {
  listen({"RNVideo.playbackStateChanged"});
  initializeBoundPlayer();
  driver.callAndWait("RNVideo", "load", {server.url("hls/clear/master.m3u8"), nullptr, nullptr, 0});
  ASSERT_TRUE(waitForState("PLAYING"));
  auto first = module()->video();

  // The second playerInitialize disposes the first player, and a disposed player reports no
  // position.
  initializeBoundPlayer();
  EXPECT_EQ(first->getCurrentPosition(), std::nullopt) << "the first player was disposed";
  // After clearing, the state list below can come only from the second player's run.
  driver.clearEvents();
  driver.callAndWait("RNVideo", "load", {server.url("hls/short/master.m3u8"), nullptr, nullptr, 0});
  ASSERT_TRUE(waitForState("PLAYING"));
  clock.advance(5s);
  ASSERT_TRUE(waitForState("ENDED"));
  test_support::pumpPending();
  // Only the second player's run reaches the script: the first one's states stopped with it.
  EXPECT_EQ(states(), (std::vector<std::string>{"IDLE", "PREPARING", "PREPARED", "PLAYING", "ENDED"}));
}

TEST_F(RNVideoTest, CallsMadeInTheTurnOfPlayerInitializeReachItsPlayerInTheirOrder) {
  listen({"RNVideo.playbackStateChanged"});
  // A plain view is made and given a frame, so the player has something to bind to.
  const int64_t tag = driver.host().createView("View", {});
  driver.host().setViewFrame(tag, CGRect{{0, 0}, {320, 180}});
  ASSERT_TRUE(pumpUntil([&] { return driver.host().viewForScriptTag(tag) != nullptr; }));

  // One turn of the script: the method queue runs every call before the main queue makes the player.
  driver.call("RNVideo", "playerInitialize");
  driver.call("RNVideo", "bindView", {tag});
  driver.call("RNVideo", "load", {server.url("hls/clear/master.m3u8"), nullptr, nullptr, 0});
  auto duration = driver.call("RNVideo", "getDuration");
  // An empty sync block returns only after the earlier calls have left the method queue; the
  // player is still null because the main queue has not been pumped.
  module()->methodQueue()->sync([] {});
  ASSERT_EQ(module()->video(), nullptr);

  // The queued getDuration runs before any title has a duration, so it rejects.
  ASSERT_TRUE(pumpUntil([&] { return duration->isRejected(); })) << "answered once the player is made";
  clock.advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(waitForState("PLAYING")) << testing::PrintToString(states());
  EXPECT_EQ(states(), (std::vector<std::string>{"IDLE", "PREPARING", "PREPARED", "PLAYING"}));
  // Once the player is playing, the same call resolves with the 4 s duration, showing that load
  // reached the player made in that turn.
  EXPECT_EQ(resolved("getDuration"), Value(4.0));
}

TEST_F(RNVideoTest, ProtectedTitlePlaysWithTheServersLicenceAndAWrongOneEndsInAPlaybackError) {
  SimulatedKeySystem::shared().reset();
  LicenseServer licenseServer;
  const std::string certificate = licenseServer.settings().applicationCertificate.base64EncodedString();
  // The licence address carries a token that must never reach the log.
  const std::string licenseUri = "https://licence.veltaro.test/fps?token=secret-token";
  // A signed manifest address: logged without its token.
  const std::string manifestUri = server.url("hls/protected/master.m3u8");
  const std::string signedManifestUri = manifestUri + "?token=cdn-token";
  listen({"RNVideo.playbackStateChanged", "RNVideo.licenseRequest", "RNVideo.playbackError"});
  test_support::LogCapture log;

  initializeBoundPlayer();
  driver.callAndWait("RNVideo", "load", {signedManifestUri, licenseUri, certificate, 0});
  ASSERT_TRUE(waitForEvent("RNVideo.licenseRequest"));
  const Value request = lastBody("RNVideo.licenseRequest");
  // Request ids count from "0" for each player: the second player's request below is answered
  // under "0" too.
  EXPECT_EQ(*request.find("requestId"), Value("0"));
  EXPECT_EQ(*request.find("licenseUri"), Value(licenseUri));
  auto spc = Data::fromBase64(request.find("serverPlaybackContext")->asString());
  ASSERT_TRUE(spc);
  auto licence = licenseServer.handleLicenseRequest(*spc);
  ASSERT_TRUE(licence);
  // The licence goes back in base64 under the request's id.
  driver.callAndWait("RNVideo", "setLicense", {"0", licence->base64EncodedString()});
  ASSERT_TRUE(waitForState("PLAYING")) << testing::PrintToString(states());
  EXPECT_TRUE(driver.events("RNVideo.playbackError").empty());
  // The licence address and the certificate are logged by size only, the manifest without its query.
  EXPECT_TRUE(log.contains("cert = " + std::to_string(certificate.size()) + " bytes")) << log.allText();
  EXPECT_TRUE(log.contains("manifest = " + manifestUri + " ")) << log.allText();
  EXPECT_FALSE(log.contains("secret-token")) << log.allText();
  EXPECT_FALSE(log.contains("cdn-token")) << log.allText();
  // Not even the certificate's first 24 characters appear, so no prefix of it is logged.
  EXPECT_FALSE(log.contains(certificate.substr(0, 24)));

  // A new player replaces the first; this time the licence is text that is not a licence.
  initializeBoundPlayer();
  driver.callAndWait("RNVideo", "load", {manifestUri, licenseUri, certificate, 0});
  // Two requests in total are awaited: the first player's and the new one's.
  ASSERT_TRUE(waitForEvent("RNVideo.licenseRequest", 2));
  driver.callAndWait("RNVideo", "setLicense", {"0", Data::fromString("not a licence").base64EncodedString()});
  ASSERT_TRUE(waitForEvent("RNVideo.playbackError"));
  const Value error = lastBody("RNVideo.playbackError");
  // The error code arrives as a string, and the message holds the platform's text for an
  // unreadable key response.
  EXPECT_EQ(*error.find("code"), Value("-11864")) << error;
  EXPECT_NE(error.find("message")->asString().find("The content key response could not be read."), std::string::npos);
  SimulatedKeySystem::shared().reset();
}

TEST_F(RNVideoTest, WithoutAPlayerCallsAnswerAsDeclaredAndBadArgumentsAreRefused) {
  // The module declares 12 constants, among them the picture-in-picture event name.
  EXPECT_EQ(driver.host().constants("RNVideo").size(), 12u);
  EXPECT_EQ(*driver.host().constants("RNVideo").find("EVENT_PIP_CHANGED"), Value("RNVideo.pipChanged"));

  const struct {
    const char* method;
    Value resolved;
  } resolutions[] = {{"stop", nullptr}, {"zoomIn", true}, {"zoomOut", true},
                     {"getAudioCodec", "UNKNOWN"}, {"getVideoCodec", "UNKNOWN"}};
  // Without a player, stop resolves null, both zoom calls resolve true and both codec getters
  // resolve UNKNOWN.
  for (const auto& test : resolutions) EXPECT_EQ(resolved(test.method), test.resolved) << test.method;

  const struct {
    const char* method;
    Array arguments;
    const char* message;
  } rejections[] = {
      {"getCurrentPosition", {}, "Player not yet initialized, cannot get current position"},
      {"getDuration", {}, "Player not yet initialized, cannot get duration"},
      {"isLiveStream", {}, "Player not yet initialized, cannot return is live stream"},
      {"requestPip", {true}, "Player not yet loaded when calling requestPip"},
  };
  // These rejections share one code and differ only by message.
  for (const auto& test : rejections) {
    auto call = driver.callAndWait("RNVideo", test.method, test.arguments);
    ASSERT_TRUE(call->isRejected()) << test.method;
    EXPECT_EQ(call->rejection().code, "TODO");
    EXPECT_EQ(call->rejection().message, test.message);
  }
  // A player with no title yet has no duration either.
  driver.callAndWait("RNVideo", "playerInitialize");
  ASSERT_TRUE(pumpUntil([&] { return module()->video() != nullptr; }));
  EXPECT_TRUE(driver.callAndWait("RNVideo", "getDuration")->isRejected());

  // Each row breaks the declared signature of its method: a missing position, a wrong type, or an
  // extra argument.
  const struct {
    const char* method;
    Array arguments;
  } refused[] = {
      {"load", {"https://cdn.example/master.m3u8", nullptr, nullptr}},
      {"load", {42, nullptr, nullptr, 0}},
      {"load", {"https://cdn.example/master.m3u8", nullptr, nullptr, "0"}},
      {"seekTo", {}},
      {"seekTo", {"10"}},
      {"setVolume", {0.5, 1}},
      {"bindView", {1.5}},
      {"setTextTrack", {"en"}},
      {"setLicense", {"0", nullptr}},
      {"requestPip", {"yes"}},
      {"play", {true}},
  };
  for (const auto& test : refused) {
    auto call = driver.call("RNVideo", test.method, test.arguments);
    EXPECT_TRUE(call->refusal()) << test.method << " " << testing::PrintToString(test.arguments);
  }

  // Numbers the script can make but no position or volume can be are refused with a log line.
  test_support::LogCapture log;
  // These are sent with callAndWait because, unlike the rows above, they pass the argument checks
  // as numbers.
  driver.callAndWait("RNVideo", "seekTo", {std::numeric_limits<double>::quiet_NaN()});
  driver.callAndWait("RNVideo", "setVolume", {std::numeric_limits<double>::infinity()});
  EXPECT_TRUE(log.contains("seekTo refused: the number must be finite"));
  EXPECT_TRUE(log.contains("setVolume refused: the number must be finite"));
  // A null text language turns the text off.
  driver.callAndWait("RNVideo", "setTextTrack", {nullptr, "Subtitles"});
  EXPECT_TRUE(log.contains("setTextTrack \ttrackName = OFF"));
}

// A second host makes a second module instance; lastCreated points to it, so the load sent through
// the first host is heard by the second host's listener.
TEST_F(RNVideoTest, EventsGoOutThroughTheInstanceMadeLast) {
  initializeBoundPlayer();
  test_support::ScriptHostDriver second;
  second.addListener("RNVideo", "RNVideo.playbackStateChanged");
  ASSERT_EQ(media_bridge::RNVideo::lastCreated(), second.host().module<media_bridge::RNVideo>("RNVideo"));
  driver.callAndWait("RNVideo", "load", {server.url("hls/clear/master.m3u8"), nullptr, nullptr, 0});
  ASSERT_TRUE(pumpUntil([&] {
    auto events = second.events("RNVideo.playbackStateChanged");
    return !events.empty() && *events.back().body->find("state") == "PLAYING";
  }));
}

TEST_F(RNVideoTest, TheInstanceMadeLastGoesWithItsHost) {
  std::weak_ptr<media_bridge::RNVideo> made;
  {
    test_support::ScriptHostDriver second;
    second.addListener("RNVideo", "RNVideo.playbackStateChanged");
    made = second.host().module<media_bridge::RNVideo>("RNVideo");
    ASSERT_EQ(media_bridge::RNVideo::lastCreated(), made.lock());
  }
  // Leaving the block destroys the second host; once its module is released, lastCreated reports
  // null instead of the gone instance.
  ASSERT_TRUE(pumpUntil([&] { return made.expired(); }));
  EXPECT_EQ(media_bridge::RNVideo::lastCreated(), nullptr);
}

}  // namespace
