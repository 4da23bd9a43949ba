/*
 * Drives the RNCastSender module end to end through a script host against a simulated cast
 * receiver. A manual clock makes the timer-driven events deterministic. For each test, the fixture
 * resets the shared cast context, starts a receiver that knows the app's application ids, and
 * subscribes the host to every module event. Helpers then configure discovery, start a session and
 * load media through a custom message, and they wait on recorded events by pumping the main loop.
 * The tests cover the session lifecycle, media commands and their failures, calls made without a
 * session, custom messages, dropped, stalled and replaced sessions, refused launches, malformed
 * receiver input, badly typed arguments and the caption style.
 */
#include "cast_bridge/RNCastSender.h"

#include <gtest/gtest.h>

#include "cast_bridge/RNCastReceiverApplicationID.h"
#include "platform/Cast/CastContext.h"
#include "platform/Cast/CastMessageCodec.h"
#include "platform/Cast/CastNamespace.h"
#include "platform/Foundation/URL.h"
#include "platform/Simulation/SimulatedCastReceiver.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/FixturePath.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using namespace std::chrono_literals;
using test_support::pumpUntil;

namespace {

// The module name used by every call and listener in this file.
constexpr char kModule[] = "RNCastSender";

// All fifteen module events, so that driver.events can return any of them once SetUp has added the
// listeners.
const char* const kEvents[] = {"AVAILABLE_DEVICES_CHANGED", "CAST_STATE_CHANGED",       "CUSTOM_MESSAGE_RECEIVED",
                               "DEVICE_VOLUME_CHANGED",     "MEDIA_STATUS_UPDATED",     "PLAYHEAD_POSITION_UPDATED",
                               "SESSION_STARTING",          "SESSION_STARTED",          "SESSION_START_FAILED",
                               "SESSION_RESUMING",          "SESSION_RESUMED",          "SESSION_RESUME_FAILED",
                               "SESSION_SUSPENDED",         "SESSION_ENDING",           "SESSION_ENDED"};

// Builds the fixture URL of the HLS master playlist stored under hls/<title>/.
std::string titleURL(const char* title) {
  return test_support::fixtureUrl(std::string("hls/") + title + "/master.m3u8");
}

// The custom message that loads titles on the simulated receiver, the first with metadata.
std::string loadMessage(std::vector<const char*> titles) {
  // Items are joined with commas. Each item built here gets the same metadata and the same custom
  // data; the assetID and nextAssetID values come back in the status as viewableID and
  // nextViewableID.
  std::string items;
  for (const char* title : titles) {
    if (!items.empty()) items += ",";
    items += R"({"contentId":")" + titleURL(title) +
             R"(","metadata":{"metadataType":2,"title":"Pilot","seriesTitle":"Harbour","season":1,"episode":3},)"
             R"("customData":{"assetID":"A-1","nextAssetID":"A-2","brand":"veltaro"}})";
  }
  // Wraps the items in a LOAD message, which goes out over the custom channel and not as a media
  // command.
  return R"({"type":"LOAD","items":[)" + items + "]}";
}

// A fresh casting library, a manual clock, a simulated receiver of the app's applications, and a
// host whose script listens to every event of the module.
class RNCastSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts each test from a fresh shared cast context, so no session or device list is carried
    // over from the previous test.
    CastContext::resetSharedInstance();
    SimulatedCastReceiver::Configuration configuration;
    // The receiver is given every id in RNCastReceiverApplicationID, including kPrimary, which the
    // session-start test expects to see running.
    configuration.applicationIDs = cast_bridge::RNCastReceiverApplicationID::all();
    auto started = SimulatedCastReceiver::start(configuration);
    // An ASSERT here ends the test before any step that needs the receiver.
    ASSERT_TRUE(started);
    receiver = *started;
    // Listeners are added before any call, so no event from configure onward can go unrecorded.
    for (const char* event : kEvents) driver.addListener(kModule, event);
  }

  void TearDown() override {
    // Undoes SetUp in reverse order: the receiver stops first, then the context is reset.
    receiver->stop();
    CastContext::resetSharedInstance();
  }

  // Returns the body of the most recent event with that name. If there is no such event, or its
  // body is not a dictionary, it returns an empty dictionary, so the comparison fails instead of
  // dereferencing nothing.
  Dictionary lastBody(const std::string& event) {
    auto events = driver.events(event);
    if (events.empty() || !events.back().body || !events.back().body->isDictionary()) return {};
    return events.back().body->asDictionary();
  }

  // Checks every recorded event of that name, not only the latest, until one matches or the
  // timeout passes (5 s by default). An earlier matching event therefore also satisfies the wait.
  bool waitForEvent(const std::string& event, const std::function<bool(const Dictionary&)>& matches,
                    std::chrono::milliseconds timeout = 5s) {
    return pumpUntil([&] {
      for (const auto& each : driver.events(event)) {
        if (each.body && each.body->isDictionary() && matches(each.body->asDictionary())) return true;
      }
      return false;
    }, timeout);
  }

  void configure() {
    // call does not wait for configure to settle; readiness is judged by the device-list event
    // instead.
    driver.call(kModule, "configure");
    // Discovery makes a TLS connection of its own to each receiver: slow under the sanitizers.
    ASSERT_TRUE(waitForEvent("AVAILABLE_DEVICES_CHANGED", [](const Dictionary& body) {
      // Empty device lists reported earlier are skipped, because the wait succeeds as soon as any
      // recorded list is non-empty.
      return !body.find("availableDevices")->asArray().empty();
    }, 15s));
  }

  void connect() {
    configure();
    // The argument is the ID that discovery reports for the simulated receiver.
    auto started = driver.callAndWait(kModule, "startSession", {"simulated-receiver"});
    ASSERT_TRUE(started->isResolved());
    // The start promise resolves before the session exists, so SESSION_STARTED is the real proof
    // of a session. The refused-launch test relies on this same split.
    ASSERT_TRUE(driver.waitForEvents("SESSION_STARTED", 1));
  }

  void connectAndPlay(std::vector<const char*> titles = {"clear"}) {
    connect();
    // The media is loaded through the custom channel, so a PLAYING status is the only sign that
    // the load worked.
    ASSERT_TRUE(driver.callAndWait(kModule, "sendCustomMessage", {loadMessage(titles)})->isResolved());
    ASSERT_TRUE(waitForEvent("MEDIA_STATUS_UPDATED", [](const Dictionary& body) {
      return body.find("playbackState")->asString() == "PLAYING";
    }));
  }

  // Settles a command while the clock stays where it is.
  std::shared_ptr<test_support::ScriptCallRecord> command(const std::string& method, Array arguments = {}) {
    return driver.callAndWait(kModule, method, std::move(arguments));
  }

  // Members are built in the order declared and destroyed in reverse, so the profile and clock
  // scopes outlive both the receiver and the driver.
  test_support::DeviceProfileScope profile;
  // Time moves only through clock.advance, which lets the position ticks be counted exactly.
  test_support::ManualClockScope clock;
  std::shared_ptr<SimulatedCastReceiver> receiver;
  test_support::ScriptHostDriver driver;
};

TEST_F(RNCastSenderTest, DiscoveryStartAndEndOfASession) {
  configure();
  // The first non-empty discovery reports exactly one device, with hasFixedVolume false.
  EXPECT_EQ(lastBody("AVAILABLE_DEVICES_CHANGED"),
            (Dictionary{{"availableDevices",
                         Array{Dictionary{{"ID", "simulated-receiver"}, {"name", "Living Room TV"}, {"hasFixedVolume", false}}}}}));
  ASSERT_TRUE(driver.waitForEvents("CAST_STATE_CHANGED", 1));
  // Before any start, the connection state is NOT_CONNECTED.
  EXPECT_EQ(lastBody("CAST_STATE_CHANGED"), (Dictionary{{"connectionState", "NOT_CONNECTED"}}));

  auto started = driver.callAndWait(kModule, "startSession", {"simulated-receiver"});
  // startSession resolves with null rather than with session details; the details come with the
  // events.
  EXPECT_EQ(started->resolvedValue(), Value(nullptr));
  ASSERT_TRUE(driver.waitForEvents("SESSION_STARTED", 1));
  // The same body is expected again for SESSION_ENDING and SESSION_ENDED.
  Dictionary body{{"sessionID", "simulated-session-1"}, {"receiverModel", "Simulated TV"}, {"receiverCastProtocolVersion", "1.0"}};
  EXPECT_EQ(lastBody("SESSION_STARTED"), body);
  ASSERT_EQ(driver.events("SESSION_STARTING").size(), 1u);
  EXPECT_EQ(*driver.events("SESSION_STARTING")[0].body, Value(Dictionary{{"receiverModel", "Simulated TV"},
                                                                          {"receiverCastProtocolVersion", "1.0"}}))
      << "a session not yet started has no id";
  // Starting the session launches the primary application on the receiver.
  EXPECT_EQ(receiver->snapshot().runningApplicationID, std::string(cast_bridge::RNCastReceiverApplicationID::kPrimary));

  // While connecting the state names the device without an id; connected, with the attached id.
  ASSERT_TRUE(waitForEvent("CAST_STATE_CHANGED", [](const Dictionary& state) {
    return state.find("connectionState")->asString() == "CONNECTED" && state.contains("sessionID");
  }));
  auto states = driver.events("CAST_STATE_CHANGED");
  // Exactly three states: NOT_CONNECTED, CONNECTING and CONNECTED.
  ASSERT_EQ(states.size(), 3u);
  const Dictionary& connecting = states[1].body->asDictionary();
  EXPECT_EQ(connecting.find("connectionState")->asString(), "CONNECTING");
  EXPECT_TRUE(connecting.contains("connectedDevice"));
  EXPECT_FALSE(connecting.contains("sessionID"));
  // Once connected, the device adds isMuted and volume to the three keys it had at discovery.
  EXPECT_EQ(*lastBody("CAST_STATE_CHANGED").find("connectedDevice"),
            Value(Dictionary{{"ID", "simulated-receiver"}, {"name", "Living Room TV"}, {"hasFixedVolume", false},
                             {"isMuted", false}, {"volume", 1.0}}));

  EXPECT_EQ(command("endSession")->resolvedValue(), Value(nullptr));
  ASSERT_TRUE(driver.waitForEvents("SESSION_ENDED", 1));
  EXPECT_EQ(lastBody("SESSION_ENDING"), body);
  EXPECT_EQ(lastBody("SESSION_ENDED"), body) << "an end without an error carries no error keys";
  // The application stops on the receiver after endSession resolves, so the test has to pump until
  // it is gone.
  EXPECT_TRUE(pumpUntil([&] { return !receiver->snapshot().runningApplicationID; }));
  EXPECT_EQ(command("endSession")->resolvedValue(), Value(nullptr)) << "ending with no session still resolves";
  // Ending the session must not be reported as a failed resume.
  EXPECT_TRUE(driver.events("SESSION_RESUME_FAILED").empty());
}

TEST_F(RNCastSenderTest, MediaLoadedThroughTheCustomChannelPlaysAndIsControlled) {
  // Two titles are loaded; the status checked below describes the first one.
  connectAndPlay({"clear", "short"});
  Dictionary status = lastBody("MEDIA_STATUS_UPDATED");
  EXPECT_EQ(*status.find("isAdActive"), Value(false));
  EXPECT_EQ(*status.find("selectedAudioTrack"),
            Value(Dictionary{{"displayName", "English"}, {"language", "en"}, {"type", "Program"}}));
  EXPECT_FALSE(status.contains("selectedTextTrack"));
  EXPECT_EQ(*status.find("volume"), Value(1.0));
  const Dictionary& media = status.find("media")->asDictionary();
  EXPECT_EQ(*media.find("title"), Value("Pilot"));
  EXPECT_EQ(*media.find("seriesTitle"), Value("Harbour"));
  EXPECT_EQ(*media.find("episodeNumber"), Value(3));
  EXPECT_EQ(*media.find("viewableID"), Value("A-1"));
  EXPECT_EQ(*media.find("nextViewableID"), Value("A-2"));
  // vodType is present with a null value.
  EXPECT_EQ(*media.find("vodType"), Value(nullptr));
  EXPECT_EQ(*media.find("streamType"), Value("BUFFERED"));
  EXPECT_EQ(media.find("audioTracks")->asArray().size(), 3u);
  // The third audio track of the fixture has the type Descriptive.
  EXPECT_EQ(media.find("audioTracks")->asArray()[2].asDictionary().find("type")->asString(), "Descriptive");
  const Array& text = media.find("textTracks")->asArray();
  ASSERT_EQ(text.size(), 3u);
  // The text-track types come from the fixture's own tracks, with SDH first and Forced second.
  EXPECT_EQ(*text[0].asDictionary().find("type"), Value("SDH"));
  EXPECT_EQ(*text[1].asDictionary().find("type"), Value("Forced"));

  // The position goes out each second of the clock while the receiver plays.
  clock.advance(1s);
  // Each one-second advance produces one more position event.
  ASSERT_TRUE(driver.waitForEvents("PLAYHEAD_POSITION_UPDATED", 1));
  clock.advance(1s);
  ASSERT_TRUE(driver.waitForEvents("PLAYHEAD_POSITION_UPDATED", 2));
  // Two one-second advances put the position at about 2 s.
  EXPECT_NEAR(lastBody("PLAYHEAD_POSITION_UPDATED").find("assetPosition")->asDouble(), 2.0, 0.01);

  EXPECT_EQ(command("pause")->resolvedValue(), Value(nullptr));
  // The command settles only after the receiver has applied it, so the snapshot already reads
  // PAUSED.
  EXPECT_EQ(receiver->snapshot().playerState, "PAUSED");
  ASSERT_TRUE(waitForEvent("MEDIA_STATUS_UPDATED", [](const Dictionary& body) {
    return body.find("playbackState")->asString() == "PAUSED";
  }));
  // The tick count is taken after the PAUSED status, and pumpPending below delivers any tick that
  // falls due, so an unchanged count means the timer stopped.
  size_t ticks = driver.events("PLAYHEAD_POSITION_UPDATED").size();
  clock.advance(2s);
  test_support::pumpPending();
  EXPECT_EQ(driver.events("PLAYHEAD_POSITION_UPDATED").size(), ticks) << "a paused receiver stops the position timer";

  EXPECT_TRUE(command("seek", {1.5})->isResolved());
  // The seek argument is in seconds, and the receiver's position lands on 1.5.
  EXPECT_NEAR(receiver->snapshot().position, 1.5, 0.001);
  EXPECT_TRUE(command("resume")->isResolved());
  EXPECT_EQ(receiver->snapshot().playerState, "PLAYING");
  EXPECT_TRUE(command("setStreamVolume", {0.25})->isResolved());
  EXPECT_DOUBLE_EQ(receiver->snapshot().streamVolume, 0.25);
  EXPECT_TRUE(command("queueNext")->isResolved());
  // The device volume and mute are separate from the stream volume set just above.
  EXPECT_TRUE(command("setDeviceVolume", {0.5})->isResolved());
  EXPECT_TRUE(command("setDeviceMute", {true})->isResolved());
  EXPECT_DOUBLE_EQ(receiver->snapshot().deviceVolume, 0.5);
  EXPECT_TRUE(receiver->snapshot().deviceMuted);
  // A single event carries both the mute flag and the volume.
  ASSERT_TRUE(waitForEvent("DEVICE_VOLUME_CHANGED", [](const Dictionary& body) {
    return body == Dictionary{{"isMuted", true}, {"volume", 0.5}};
  }));
}

TEST_F(RNCastSenderTest, ARefusedCommandRejectsWithItsCodeAndTheErrorDescription) {
  connectAndPlay();
  // wireType is the receiver command to fail, and code is the rejection code the script sees.
  // setDeviceMute shares SET_VOLUME and FAILED_TO_SET_DEVICE_VOLUME with setDeviceVolume.
  struct Case {
    const char* method;
    Array arguments;
    const char* wireType;
    const char* code;
  } cases[] = {
      {"pause", {}, "PAUSE", "FAILED_TO_PAUSE"},
      {"resume", {}, "PLAY", "FAILED_TO_RESUME"},
      {"seek", {10.0}, "SEEK", "FAILED_TO_SEEK"},
      {"queueNext", {}, "QUEUE_NEXT", "FAILED_TO_QUEUE_NEXT"},
      {"setStreamVolume", {0.5}, "SET_VOLUME", "FAILED_TO_SET_STREAM_VOLUME"},
      {"setDeviceVolume", {0.5}, "SET_VOLUME", "FAILED_TO_SET_DEVICE_VOLUME"},
      {"setDeviceMute", {true}, "SET_VOLUME", "FAILED_TO_SET_DEVICE_VOLUME"},
  };
  for (const auto& each : cases) {
    // Only the next command of that wire type fails, so each case arms the failure again.
    receiver->failNextCommand(each.wireType);
    auto call = command(each.method, each.arguments);
    ASSERT_TRUE(call->isRejected()) << each.method;
    auto rejection = call->rejection();
    EXPECT_EQ(rejection.code, std::string(each.code)) << each.method;
    EXPECT_NE(rejection.message->find("INVALID_REQUEST"), std::string::npos) << *rejection.message;
    // Code 4 is the code that maps to invalidRequest in the error-adapter table.
    EXPECT_NE(rejection.message->find("Error Domain=CastErrorDomain Code=4"), std::string::npos) << *rejection.message;
    EXPECT_TRUE(rejection.error) << each.method;
    // The call is settled exactly once, even though it failed.
    EXPECT_EQ(call->settleCount(), 1);
  }
}

// No configure is called before the first loop, so the module has neither devices nor a session.
TEST_F(RNCastSenderTest, WithoutASessionCommandsRejectAtOnceAndTheCaptionStyleStillAnswers) {
  struct Case {
    const char* method;
    Array arguments;
    const char* code;
    const char* message;
  } cases[] = {
      {"pause", {}, "NO_REMOTE_MEDIA_CLIENT", "Unable to perform operation without a remote media session"},
      {"resume", {}, "NO_REMOTE_MEDIA_CLIENT", "Unable to perform operation without a remote media session"},
      {"queueNext", {}, "NO_REMOTE_MEDIA_CLIENT", "Unable to perform operation without a remote media session"},
      {"seek", {1.0}, "NO_REMOTE_MEDIA_CLIENT", "Unable to perform operation without a remote media session"},
      {"setStreamVolume", {1.0}, "NO_REMOTE_MEDIA_CLIENT", "Unable to perform operation without a remote media session"},
      {"setDeviceVolume", {1.0}, "NO_CAST_SESSION", "Unable to perform operation without a cast session"},
      {"setDeviceMute", {false}, "NO_CAST_SESSION", "Unable to perform operation without a cast session"},
      {"startSession", {"simulated-receiver"}, "FAILED_TO_START_SESSION", "Unknown problem ocurred"},
      {"sendCustomMessage", {"hello"}, "FAILED_TO_SEND_CUSTOM_MESSAGE", nullptr},
  };
  for (const auto& each : cases) {
    auto call = command(each.method, each.arguments);
    ASSERT_TRUE(call->isRejected()) << each.method << " before configure";
    EXPECT_EQ(call->rejection().code, std::string(each.code)) << each.method;
    if (each.message) {
      EXPECT_EQ(call->rejection().message, std::string(each.message)) << each.method;
    }
    // These rejections carry no error object, unlike the refused commands in the previous test.
    EXPECT_FALSE(call->rejection().error) << each.method;
  }
  // endSession and getTextCueStyle resolve even before configure.
  EXPECT_TRUE(command("endSession")->isResolved());
  EXPECT_TRUE(command("getTextCueStyle")->isResolved());

  configure();
  // After configure, an unknown device id still gives the same start failure and message.
  auto unknown = command("startSession", {"no-such-device"});
  EXPECT_EQ(unknown->rejection().code, std::string("FAILED_TO_START_SESSION"));
  EXPECT_EQ(unknown->rejection().message, std::string("Unknown problem ocurred"));
  auto notAttached = command("sendCustomMessage", {"hello"});
  EXPECT_EQ(notAttached->rejection().code, std::string("FAILED_TO_SEND_CUSTOM_MESSAGE"));
  // Configured but with no session, the rejection message is the library's channel-not-connected
  // code name.
  EXPECT_EQ(notAttached->rejection().message, std::string("CastErrorCodeChannelNotConnected"));
}

TEST_F(RNCastSenderTest, CustomMessagesTravelBothWaysOnOneChannelEvenAfterASecondConfigure) {
  test_support::LogCapture log;
  connect();
  // The second configure is not awaited; the log line shows that it ran.
  driver.call(kModule, "configure");
  EXPECT_TRUE(pumpUntil([&] { return log.contains("configure was called again"); }));
  EXPECT_EQ(command("sendCustomMessage", {"hello receiver"})->resolvedValue(), Value(nullptr));
  ASSERT_TRUE(driver.waitForEvents("CUSTOM_MESSAGE_RECEIVED", 1));
  EXPECT_EQ(lastBody("CUSTOM_MESSAGE_RECEIVED"),
            (Dictionary{{"namespace", "urn:x-cast:zindle"}, {"message", "hello receiver"}}));
  EXPECT_EQ(receiver->snapshot().customMessages, std::vector<std::string>{"hello receiver"});
  // A second event within 200 ms would mean the second configure had added another channel.
  EXPECT_FALSE(driver.waitForEvents("CUSTOM_MESSAGE_RECEIVED", 2, 200ms)) << "one channel, one event";
}

TEST_F(RNCastSenderTest, ADroppedConnectionSuspendsTheSessionAndRejectsWhatWasPending) {
  connectAndPlay();
  // A stalled receiver receives commands but does not answer them.
  receiver->setStalled(true);
  // call is used, not callAndWait, because this command is not expected to settle yet.
  auto pending = driver.call(kModule, "pause");
  test_support::pumpPending();
  EXPECT_FALSE(pending->waitSettled(100ms)) << "a stalled receiver leaves the command pending";

  receiver->dropConnections();
  ASSERT_TRUE(driver.waitForEvents("SESSION_SUSPENDED", 1));
  // A dropped connection is reported with errorType networkError, and the session keeps its id.
  EXPECT_EQ(lastBody("SESSION_SUSPENDED"), (Dictionary{{"sessionID", "simulated-session-1"},
                                                       {"errorType", "networkError"},
                                                       {"receiverModel", "Simulated TV"},
                                                       {"receiverCastProtocolVersion", "1.0"}}));
  // The pending pause is rejected as part of the suspension, not left waiting.
  ASSERT_TRUE(pending->waitSettled());
  EXPECT_EQ(pending->rejection().code, std::string("FAILED_TO_PAUSE"));
  // Once suspended, media commands have no remote media client.
  EXPECT_EQ(command("pause")->rejection().code, std::string("NO_REMOTE_MEDIA_CLIENT"));

  // The position timer outlives the detach but its ticks say nothing.
  size_t ticks = driver.events("PLAYHEAD_POSITION_UPDATED").size();
  // The clock is moved far ahead so that any later timer, including the library's own time-out,
  // gets its turn.
  clock.advance(11s);
  test_support::pumpPending();
  EXPECT_EQ(driver.events("PLAYHEAD_POSITION_UPDATED").size(), ticks);
  EXPECT_EQ(pending->settleCount(), 1);
  // No later attempt to settle the call reached it.
  EXPECT_EQ(pending->ignoredSettleCount(), 0) << "the library's own time-out finds nothing left to settle";
}

TEST_F(RNCastSenderTest, AReceiverThatStopsAnsweringHeartbeatsSuspendsTheSession) {
  connect();
  // The connection stays open, so only missed heartbeats can reveal the stall.
  receiver->setStalled(true);
  // A message the receiver sent before it stalled may reach the main queue late and restart the
  // wait, so the clock moves on a second at a time until the session is suspended.
  ASSERT_TRUE(pumpUntil([&] {
    clock.advance(1s);
    return !driver.events("SESSION_SUSPENDED").empty();
  }));
  // A heartbeat loss is reported as a network error, the same as a dropped connection.
  EXPECT_EQ(*lastBody("SESSION_SUSPENDED").find("errorType"), Value("networkError"));
}

TEST_F(RNCastSenderTest, NoticesAboutAnotherSessionLeaveTheAttachedOneAloneUntilItIsReplaced) {
  connectAndPlay();
  // Takes the module object directly, so the session-manager callbacks can be fed a session it
  // never attached.
  auto module = driver.host().module<cast_bridge::RNCastSender>(kModule);
  auto manager = CastContext::sharedInstance()->sessionManager();
  // A second session on the same device, with its own id and no observer.
  auto other = std::make_shared<CastSession>(std::make_shared<CastDevice>(receiver->receiverEntry()), "0F6A93C8",
                                             std::weak_ptr<CastSessionObserver>());
  module->didEndSession(*manager, other, nullptr);
  module->didSuspendSession(*manager, other, CastConnectionSuspendReason::appBackgrounded);
  ASSERT_TRUE(driver.waitForEvents("SESSION_SUSPENDED", 1));
  // The suspend notice for the other session is still forwarded as an event, but without
  // errorType.
  EXPECT_FALSE(lastBody("SESSION_SUSPENDED").contains("errorType")) << "not a network reason";
  EXPECT_TRUE(command("pause")->isResolved()) << "the attached session is still in charge";

  // A session that replaces the attached one leaves nothing of the first behind.
  module->didStartSession(*manager, other);
  // The replacing session produces a second SESSION_STARTED.
  ASSERT_TRUE(driver.waitForEvents("SESSION_STARTED", 2));
  size_t statuses = driver.events("MEDIA_STATUS_UPDATED").size();
  size_t messages = driver.events("CUSTOM_MESSAGE_RECEIVED").size();
  // A media status and a custom message sent from the receiver now produce no events, so the first
  // session's channels no longer reach the module.
  receiver->sendFromApplication(CastNamespace::kMedia, R"({"type":"MEDIA_STATUS","status":[]})");
  receiver->sendFromApplication("urn:x-cast:zindle", "to the first session");
  EXPECT_FALSE(driver.waitForEvents("CUSTOM_MESSAGE_RECEIVED", messages + 1, 300ms));
  EXPECT_EQ(driver.events("MEDIA_STATUS_UPDATED").size(), statuses);
}

TEST_F(RNCastSenderTest, TheReceiverStoppingTheApplicationEndsTheSession) {
  connect();
  // The receiver ends the application itself, without any call from the module.
  receiver->stopApplication();
  ASSERT_TRUE(driver.waitForEvents("SESSION_ENDED", 1));
  Dictionary ended = lastBody("SESSION_ENDED");
  EXPECT_EQ(*ended.find("sessionID"), Value("simulated-session-1"));
  // A stop by the receiver is reported with no error keys.
  EXPECT_FALSE(ended.contains("errorType"));
  EXPECT_FALSE(ended.contains("rawErrorMessage"));
  // With the session ended, device commands reject with NO_CAST_SESSION.
  EXPECT_EQ(command("setDeviceMute", {true})->rejection().code, std::string("NO_CAST_SESSION"));
}

TEST_F(RNCastSenderTest, ARefusedLaunchFailsTheStartAfterTheRequestWasAccepted) {
  // The receiver accepts the start request but refuses to launch the application.
  receiver->setRefusesLaunch(true);
  configure();
  // The start resolves because the request was accepted; the failure arrives later as an event.
  EXPECT_TRUE(command("startSession", {"simulated-receiver"})->isResolved());
  EXPECT_EQ(command("startSession", {"simulated-receiver"})->rejection().code, std::string("FAILED_TO_START_SESSION"))
      << "a second start while one is under way is refused";
  ASSERT_TRUE(driver.waitForEvents("SESSION_START_FAILED", 1));
  Dictionary failed = lastBody("SESSION_START_FAILED");
  // A launch error maps to receiverApplicationError.
  EXPECT_EQ(*failed.find("errorType"), Value("receiverApplicationError"));
  EXPECT_NE(failed.find("rawErrorMessage")->asString().find("LAUNCH_ERROR"), std::string::npos);
  // No sessionID is sent, since no session was created.
  EXPECT_FALSE(failed.contains("sessionID"));
  EXPECT_TRUE(driver.events("SESSION_STARTED").empty());
}

TEST_F(RNCastSenderTest, BadInputFromTheReceiverIsLoggedAndDropped) {
  test_support::LogCapture log;
  connect();
  // Raw bytes that cannot be read as a message; they are logged and dropped while the connection
  // stays up.
  std::string garbage("\x00\x00\x00\x03\xff\xff\xff", 7);
  receiver->sendRawBytes(garbage);
  // A namespace the module does not handle is logged by name.
  receiver->sendFromApplication("urn:x-cast:unknown", "hello");
  // Text on the media namespace that is not a JSON object.
  receiver->sendFromApplication(CastNamespace::kMedia, "{not json");
  // A valid custom message sent after the bad input shows that the connection survived it.
  receiver->sendFromApplication("urn:x-cast:zindle", "still here");
  ASSERT_TRUE(driver.waitForEvents("CUSTOM_MESSAGE_RECEIVED", 1));
  EXPECT_TRUE(log.contains("dropped a malformed message")) << log.allText();
  EXPECT_TRUE(log.contains("unknown namespace urn:x-cast:unknown")) << log.allText();
  EXPECT_TRUE(log.contains("is not a JSON object")) << log.allText();
  // None of the three bad inputs suspends the session.
  EXPECT_TRUE(driver.events("SESSION_SUSPENDED").empty());

  // A length past the limit leaves no frame boundary: the connection goes.
  receiver->sendRawBytes(std::string("\x00\x10\x00\x00", 4));
  ASSERT_TRUE(driver.waitForEvents("SESSION_SUSPENDED", 1));
  // The log names the 65536-byte limit.
  EXPECT_TRUE(log.contains("exceeds 65536 bytes"));
}

TEST_F(RNCastSenderTest, CallsWithArgumentsThatDoNotFitAreRefused) {
  struct Case {
    const char* method;
    Array arguments;
  } cases[] = {
      {"configure", {1}},           {"setApplicationID", {}},       {"setApplicationID", {42}},
      {"startSession", {}},         {"startSession", {Value(1)}},   {"startSession", {"a", "b"}},
      {"seek", {"ten"}},            {"seek", {}},                   {"setDeviceMute", {1}},
      {"setDeviceVolume", {"loud"}}, {"setStreamVolume", {nullptr}}, {"sendCustomMessage", {Dictionary{}}},
      {"pause", {true}},            {"setCredentials", {}},         {"getTextCueStyle", {1}},
  };
  for (const auto& each : cases) {
    auto call = driver.callAndWait(kModule, each.method, each.arguments);
    // Either a refusal by the host's argument check or a rejection by the module counts as
    // refused.
    EXPECT_TRUE(call->refusal() || call->isRejected()) << each.method;
  }
  // With one string argument, setCredentials returns normally.
  EXPECT_TRUE(driver.callAndWait(kModule, "setCredentials", {"token"})->waitReturned());
}

TEST_F(RNCastSenderTest, TheTextCueStyleFollowsTheUsersCaptionSettings) {
  // With the default caption settings, every key is present.
  EXPECT_EQ(command("getTextCueStyle")->resolvedValue(),
            Value(Dictionary{{"backgroundColor", "BLACK"},
                             {"backgroundOpacity", 1.0},
                             {"fontColor", "WHITE"},
                             {"fontOpacity", 1.0},
                             {"fontEdgeType", "NONE"},
                             {"fontScale", "MEDIUM"},
                             {"windowColor", "BLACK"},
                             {"windowOpacity", 0.33}}));
  // The gray 0.5 background and the CMYK window have no colour name, and edge style 0 has no edge
  // name, so backgroundColor, windowColor and fontEdgeType are left out. A font opacity of 0.6
  // snaps to 0.66, 0.75 stays 0.75, and a scale of 1.5 gives EXTRA_LARGE.
  DeviceProfile::update([](DeviceProfile& current) {
    auto& captions = current.captionAppearance;
    captions.foregroundColor = CGColor::gray(1);
    captions.backgroundColor = CGColor::gray(0.5);
    captions.windowColor = CGColor(CGColorSpaceModel::cmyk, {0, 0, 0, 1, 1});
    captions.foregroundOpacity = 0.6;
    captions.backgroundOpacity = 0.75;
    captions.textEdgeStyle = 0;
    captions.relativeCharacterSize = 1.5;
  });
  EXPECT_EQ(command("getTextCueStyle")->resolvedValue(),
            Value(Dictionary{{"backgroundOpacity", 0.75},
                             {"fontColor", "WHITE"},
                             {"fontOpacity", 0.66},
                             {"fontScale", "EXTRA_LARGE"},
                             {"windowOpacity", 0.33}}));
}

}  // namespace
