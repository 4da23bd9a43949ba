// The app's sender and the simulated receiver against a third-party implementation of the cast wire
// protocol (Node peers in this folder, installed by ./install).
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "cast_bridge/RNCastReceiverApplicationID.h"
#include "platform/Cast/CastContext.h"
#include "platform/Simulation/SimulatedCastReceiver.h"
#include "tests/support/DeviceProfileScope.h"
#include "tests/support/FixturePath.h"
#include "tests/support/MainLoop.h"
#include "tests/support/ManualClockScope.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SanitizerDeadline.h"
#include "tests/support/ScriptHostDriver.h"

using namespace platform;
using namespace std::chrono_literals;
using test_support::pumpUntil;

namespace {

// Script-side module name that every listener, call and callAndWait in the session test addresses.
constexpr char kModule[] = "RNCastSender";

// Puts "node" and the script's path under CAST_PEERS_DIR in front of the extra arguments, so
// nodeArguments("sender.js", {"8009"}) gives {"node", "<dir>/sender.js", "8009"}; the tests run it
// through /usr/bin/env so node is looked up on PATH.
std::vector<std::string> nodeArguments(const char* script, std::vector<std::string> arguments = {}) {
  arguments.insert(arguments.begin(), {"node", std::string(CAST_PEERS_DIR) + "/" + script});
  return arguments;
}

// The lines a peer printed about one of its clients, without the client's name.
std::vector<std::string> linesOf(const std::string& output, const std::string& client) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    // The name must be followed by a space, so for client "c1" the line "c1 STOP" yields "STOP"
    // while "c10 STOP" is skipped, because the character after "c1" there is '0'.
    if (line.starts_with(client + " ")) lines.push_back(line.substr(client.size() + 1));
  }
  return lines;
}

// The name the peer gave the connection that launched an application.
std::string launchingClient(const std::string& output) {
  std::istringstream stream(output);
  for (std::string line; std::getline(stream, line);) {
    // The first line containing " LAUNCH " wins, and the text before it is the client, e.g. "c3
    // LAUNCH app" gives "c3".
    auto at = line.find(" LAUNCH ");
    if (at != std::string::npos) return line.substr(0, at);
  }
  // Empty when nothing was launched; the caller asserts on that before filtering lines by it.
  return {};
}

// The third-party sender gets the receiver's port, the primary application ID, one playable
// fixture URL and one missing title, and must see an answer to each request within answerTimeout
// milliseconds.
TEST(CastPeerTest, AThirdPartySenderHasEveryRequestAnsweredAtItsOwnId) {
  test_support::ManualClockScope clock;  // the loaded title stays where it is however slow the run
  SimulatedCastReceiver::Configuration configuration;
  configuration.applicationIDs = cast_bridge::RNCastReceiverApplicationID::all();
  auto started = SimulatedCastReceiver::start(configuration);
  ASSERT_TRUE(started);
  auto receiver = *started;
  // Scaled by test support so slower builds wait longer, and passed to the peer as a plain
  // millisecond count.
  auto answerTimeout = test_support::scaledDeadline(5000ms).count();
  auto run = test_support::runProgram(
      "/usr/bin/env",
      nodeArguments("sender.js", {std::to_string(receiver->receiverEntry().port),
                                  cast_bridge::RNCastReceiverApplicationID::kPrimary,
                                  test_support::fixtureUrl("hls/clear/master.m3u8"),
                                  test_support::fixtureUrl("hls/no-such-title/master.m3u8"), std::to_string(answerTimeout)}));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("every request answered"), std::string::npos) << run.output;
  // Stopped only after the peer has exited, so the port stays open for the whole run.
  receiver->stop();
}

TEST(CastPeerTest, TheSenderKeepsTheMediaAcrossStatusesWithoutItAndClosesItsConnectionsWhenItLeaves) {
  test_support::RunningProgram peer("/usr/bin/env", nodeArguments("receiver.js"));
  ASSERT_TRUE(peer.started());
  // Waits up to 15 s for the first complete line, which must read "listening <port>
  // <fingerprint>", before parsing it.
  ASSERT_TRUE(pumpUntil([&] { return peer.output().find('\n') != std::string::npos; }, 15s)) << peer.output();
  std::istringstream listening(peer.output());
  std::string word;
  int port = 0;
  std::string fingerprint;
  listening >> word >> port >> fingerprint;
  ASSERT_EQ(word, "listening") << peer.output();

  // The profile gets one receiver at loopback with the peer's port and fingerprint, which is the
  // device the session below connects to.
  test_support::DeviceProfileScope profile([&](DeviceProfile& current) {
    current.castReceivers.push_back(
        DeviceProfile::CastReceiver{"peer-receiver", "Peer TV", "Peer model", "2.0", "127.0.0.1", port, fingerprint, 1});
  });
  // Reset before configure so the shared context is created afresh under this profile; the reset
  // after the block drops the context bound to this peer once the driver is gone.
  CastContext::resetSharedInstance();
  {
    test_support::ScriptHostDriver driver;
    // Listeners are added before configure so that early device and session events are recorded.
    for (const char* event : {"AVAILABLE_DEVICES_CHANGED", "SESSION_STARTED", "SESSION_ENDED", "MEDIA_STATUS_UPDATED"}) {
      driver.addListener(kModule, event);
    }
    driver.call(kModule, "configure");
    ASSERT_TRUE(driver.waitForEvents("AVAILABLE_DEVICES_CHANGED", 1, 15s)) << peer.output();
    ASSERT_TRUE(driver.callAndWait(kModule, "startSession", {"peer-receiver"})->isResolved());
    ASSERT_TRUE(driver.waitForEvents("SESSION_STARTED", 1)) << peer.output();

    // The first status names the media; the news after it names none.
    auto paused = [&]() -> std::optional<Dictionary> {
      for (const auto& each : driver.events("MEDIA_STATUS_UPDATED")) {
        const Dictionary& body = each.body->asDictionary();
        if (body.find("playbackState")->asString() == "PAUSED") return body;
      }
      return std::nullopt;
    };
    ASSERT_TRUE(pumpUntil([&] { return paused().has_value(); })) << peer.output();
    Dictionary status = *paused();
    ASSERT_TRUE(status.contains("media")) << Value(status).description();
    const Dictionary& media = status.find("media")->asDictionary();
    EXPECT_EQ(*media.find("title"), Value("Pilot"));
    EXPECT_EQ(*media.find("seriesTitle"), Value("Harbour"));
    EXPECT_EQ(*media.find("assetDuration"), Value(600.0));
    EXPECT_EQ(*media.find("viewableID"), Value("A-1"));
    EXPECT_EQ(media.find("audioTracks")->asArray().size(), 1u);
    EXPECT_EQ(media.find("textTracks")->asArray().size(), 1u);
    EXPECT_EQ(*status.find("selectedAudioTrack"),
              Value(Dictionary{{"displayName", "English"}, {"language", "en"}, {"type", "Program"}}));

    ASSERT_TRUE(driver.callAndWait(kModule, "endSession")->isResolved());
    ASSERT_TRUE(driver.waitForEvents("SESSION_ENDED", 1));
    // Only the connection that sent LAUNCH is checked, because the peer may log other clients too.
    std::string client = launchingClient(peer.output());
    ASSERT_FALSE(client.empty()) << peer.output();
    // Waits until the peer's last line for that connection is "disconnected", so the full leave
    // sequence is in the output.
    ASSERT_TRUE(pumpUntil([&] {
      auto lines = linesOf(peer.output(), client);
      return !lines.empty() && lines.back() == "disconnected";
    })) << peer.output();
    auto lines = linesOf(peer.output(), client);
    // What the session's connection said after the launch, up to the hang-up.
    std::vector<std::string> leaving(std::find(lines.begin(), lines.end(), "STOP"), lines.end());
    // Expected order: stop the app, close the app channel, close the receiver channel, then hang
    // up.
    EXPECT_EQ(leaving, (std::vector<std::string>{"STOP", "CLOSE peer-app-1", "CLOSE receiver-0", "disconnected"}))
        << peer.output();
  }
  CastContext::resetSharedInstance();
}

}  // namespace
