/*
 * Starts a simulated cast receiver per test and drives it through Sender, a TLS connection that
 * says CONNECT on creation and collects incoming messages in a shared inbox. Tests check the
 * connection bound, the idle timeout for silent connections, that a slow title load on one
 * connection doesn't block heartbeats, and the bounds on kept custom messages. Receiver state is
 * read through snapshot(), polled with pumpUntil until it reaches the expected value. The fixture
 * stops the receiver in TearDown.
 */
#include "platform/Simulation/SimulatedCastReceiver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Cast/CastNamespace.h"
#include "platform/Cast/CastTlsSocket.h"
#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/JSONSerialization.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MainLoop.h"
#include "tests/support/SanitizerDeadline.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;
using test_support::pumpUntil;

constexpr char kCustomNamespace[] = "urn:x-cast:zindle";

// One sender's connection to the receiver. What arrives is read into the inbox, shared with the
// socket's handlers, which may run after the sender has gone.
class Sender {
 public:
  explicit Sender(const DeviceProfile::CastReceiver& receiver) {
    // The connect checks the receiver's certificate fingerprint. A failed connect throws, so a
    // Sender never exists without a socket.
    auto connected = CastTlsSocket::connect(receiver.address, receiver.port, receiver.certificateFingerprint,
                                            test_support::scaledDeadline(5s));
    if (!connected) throw std::runtime_error(connected.error()->localizedDescription());
    socket_ = *connected;
    // Each handler holds its own copy of the inbox pointer, so a message or close arriving after
    // the Sender is destroyed still writes to live memory.
    socket_->start(
        [inbox = inbox_](CastWireMessage message) {
          std::lock_guard lock(inbox->mutex);
          inbox->messages.push_back(std::move(message));
          inbox->changed.notify_all();
        },
        [inbox = inbox_](ErrorPtr) {
          std::lock_guard lock(inbox->mutex);
          inbox->closed = true;
          inbox->changed.notify_all();
        });
    // CONNECT to the platform receiver goes first, before any other traffic on this socket.
    send(CastNamespace::kConnection, CastNamespace::kPlatformReceiverId, R"({"type":"CONNECT"})");
  }
  ~Sender() { socket_->close(); }

  void send(const std::string& space, const std::string& destination, const std::string& payload) {
    socket_->send(CastWireMessage::text(CastNamespace::kPlatformSenderId, destination, space, payload));
  }
  void close() { socket_->close(); }

  // Waits up to timeout for a message of type on space; answers its payload.
  std::optional<Dictionary> waitForType(const std::string& space, const std::string& type,
                                        std::chrono::milliseconds timeout = test_support::scaledDeadline(5s)) {
    std::unique_lock lock(inbox_->mutex);
    std::optional<Dictionary> found;
    // The predicate runs under the lock on each notify and resumes from read, so each message is
    // scanned once. Non-matching ones, including other namespaces, are passed over for good, and a
    // later wait can't find them. nullopt means the timeout ran out first.
    inbox_->changed.wait_for(lock, timeout, [&] {
      for (; inbox_->read < inbox_->messages.size(); ++inbox_->read) {
        const auto& message = inbox_->messages[inbox_->read];
        if (message.namespaceName != space) continue;
        auto value = JSONSerialization::jsonObject(message.payload);
        if (value && value->isDictionary() && stringField(value->asDictionary(), "type") == type) {
          found = value->asDictionary();
          // Moves past the match too, since returning skips the loop's increment.
          ++inbox_->read;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Whether the receiver closed the connection within timeout.
  bool waitClosed(std::chrono::milliseconds timeout = test_support::scaledDeadline(5s)) {
    std::unique_lock lock(inbox_->mutex);
    return inbox_->changed.wait_for(lock, timeout, [&] { return inbox_->closed; });
  }
  bool answersPing(std::chrono::milliseconds timeout = test_support::scaledDeadline(5s)) {
    send(CastNamespace::kHeartbeat, CastNamespace::kPlatformReceiverId, R"({"type":"PING"})");
    return waitForType(CastNamespace::kHeartbeat, "PONG", timeout).has_value();
  }
  // Launches an application; answers its transport id.
  std::string launch() {
    send(CastNamespace::kReceiver, CastNamespace::kPlatformReceiverId, R"({"type":"LAUNCH","appId":"A1","requestId":1})");
    auto status = waitForType(CastNamespace::kReceiver, "RECEIVER_STATUS");
    if (!status) return {};
    const auto& applications = status->find("status")->asDictionary().find("applications")->asArray();
    return applications.empty() ? std::string() : *stringField(applications[0].asDictionary(), "transportId");
  }

 private:
  struct Inbox {
    std::mutex mutex;  // guards the fields below
    std::condition_variable changed;
    std::vector<CastWireMessage> messages;
    size_t read = 0;  // messages before it were looked at by waitForType
    bool closed = false;
  };
  // Shared with the socket handlers, which can outlive this object.
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::shared_ptr<CastTlsSocket> socket_;
};

class SimulatedCastReceiverTest : public ::testing::Test {
 protected:
  void start(SimulatedCastReceiver::Configuration configuration = {}) {
    auto started = SimulatedCastReceiver::start(std::move(configuration));
    ASSERT_TRUE(started);
    receiver = *started;
  }
  void TearDown() override {
    // Stops only a receiver that started.
    if (receiver) receiver->stop();
  }
  size_t connections() { return receiver->snapshot().connections; }

  std::shared_ptr<SimulatedCastReceiver> receiver;
};

TEST_F(SimulatedCastReceiverTest, AConnectionBeyondTheBoundIsRefusedWhileTheSessionsHeldKeepWorking) {
  SimulatedCastReceiver::Configuration configuration;
  // With three places, the fourth connection should be closed by the receiver while the held ones
  // still answer pings and the count stays 3.
  configuration.maxConnections = 3;
  start(configuration);
  std::vector<std::unique_ptr<Sender>> held;
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Sender>(receiver->receiverEntry()));
  ASSERT_TRUE(pumpUntil([&] { return connections() == 3; }));

  Sender beyond(receiver->receiverEntry());
  EXPECT_TRUE(beyond.waitClosed());
  EXPECT_TRUE(held.front()->answersPing());
  EXPECT_EQ(connections(), 3u);

  // A place that frees takes a new connection again.
  held.back()->close();
  ASSERT_TRUE(pumpUntil([&] { return connections() == 2; }));
  Sender next(receiver->receiverEntry());
  EXPECT_TRUE(next.answersPing());
  // A short wait confirms the new connection isn't closed at once.
  EXPECT_FALSE(next.waitClosed(100ms));
}

TEST_F(SimulatedCastReceiverTest, AConnectionThatSendsNothingIsClosedWhileOneThatBeatsStays) {
  SimulatedCastReceiver::Configuration configuration;
  configuration.idleTimeout = 300ms;
  start(configuration);
  Sender beating(receiver->receiverEntry());
  Sender silent(receiver->receiverEntry());
  // Beating pings every 100 ms for a second, over three idle timeouts of 300 ms, while silent
  // sends only its CONNECT.
  const auto until = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(beating.answersPing());
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(silent.waitClosed());
  // 0 ms checks the current state without waiting.
  EXPECT_FALSE(beating.waitClosed(0ms));
  EXPECT_TRUE(pumpUntil([&] { return connections() == 1; }));
}

TEST_F(SimulatedCastReceiverTest, ASlowTitleLoadedOnOneConnectionHoldsUpNoHeartbeatOfAnother) {
  test_support::LoopbackServer server;
  server.start();
  const std::string slowPath = "hls/short/master.m3u8";
  // The delayed path keeps the first LOAD busy until server.stop().
  server.delayPath(slowPath, 60s);  // until the server stops
  start();
  Sender loading(receiver->receiverEntry());
  Sender beating(receiver->receiverEntry());
  std::string transport = loading.launch();
  ASSERT_FALSE(transport.empty());
  auto load = [&](int requestId) {
    loading.send(CastNamespace::kMedia, transport,
                 R"({"type":"LOAD","requestId":)" + std::to_string(requestId) + R"(,"media":{"contentId":")" +
                     server.url(slowPath) + R"("}})");
  };
  load(1);
  // Waiting until the server has the request means the load is in progress before the pings are
  // timed.
  ASSERT_TRUE(pumpUntil([&] { return !server.requestsFor(slowPath).empty(); }));

  // Answered at once, not when the title has been read.
  EXPECT_TRUE(beating.answersPing(2s));
  EXPECT_TRUE(loading.answersPing(2s));
  // The LOADs of one connection wait one after another, up to a bound.
  for (int requestId = 2; requestId <= SimulatedCastReceiver::kMaxLoadsWaiting + 1; ++requestId) load(requestId);
  auto refused = loading.waitForType(CastNamespace::kMedia, "LOAD_FAILED", 2s);
  ASSERT_TRUE(refused);
  EXPECT_EQ(integerField(*refused, "requestId"), SimulatedCastReceiver::kMaxLoadsWaiting + 1);
  server.stop();
}

TEST_F(SimulatedCastReceiverTest, TheCustomMessagesKeptAreTheLatestAndLeaveWithTheirConnection) {
  start();
  Sender first(receiver->receiverEntry());
  std::string transport = first.launch();
  ASSERT_FALSE(transport.empty());
  // Waits until the receiver shows this text as its newest kept message, so each send is kept
  // before the next goes out.
  auto sendCustom = [&](Sender& sender, const std::string& text) {
    sender.send(kCustomNamespace, transport, text);
    ASSERT_TRUE(pumpUntil([&] {
      auto kept = receiver->snapshot().customMessages;
      return !kept.empty() && kept.back() == text;
    }));
  };
  const size_t count = SimulatedCastReceiver::kKeptCustomMessages + 5;
  for (size_t i = 0; i < count; ++i) sendCustom(first, "message " + std::to_string(i));
  auto kept = receiver->snapshot().customMessages;
  ASSERT_EQ(kept.size(), SimulatedCastReceiver::kKeptCustomMessages);
  // With kKeptCustomMessages + 5 sent, the five oldest, messages 0 to 4, are dropped.
  EXPECT_EQ(kept.front(), "message 5");

  // Large ones are kept up to the byte bound.
  const std::string large(60 * 1024, 'x');
  // Twenty 60 KiB messages pass the byte bound, so older ones go while the newest stays.
  for (int i = 0; i < 20; ++i) sendCustom(first, large + std::to_string(i));
  kept = receiver->snapshot().customMessages;
  size_t bytes = 0;
  for (const auto& text : kept) bytes += text.size();
  EXPECT_LE(bytes, SimulatedCastReceiver::kKeptCustomMessageBytes);
  EXPECT_EQ(kept.back(), large + "19");

  Sender second(receiver->receiverEntry());
  // The second sender reuses the transport id from the first sender's launch.
  sendCustom(second, "from the second sender");
  first.close();
  // Closing the first sender drops every message it sent, leaving only the second's.
  ASSERT_TRUE(pumpUntil([&] { return receiver->snapshot().customMessages.size() == 1; }));
  EXPECT_EQ(receiver->snapshot().customMessages.front(), "from the second sender");
  // Stopping the application clears what remains.
  receiver->stopApplication();
  EXPECT_TRUE(receiver->snapshot().customMessages.empty());
}

}  // namespace
