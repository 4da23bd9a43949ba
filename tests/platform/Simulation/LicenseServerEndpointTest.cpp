/*
 * Runs the simulated licence server's HTTP endpoint on a loopback port and checks it with two
 * kinds of client. An httplib client sends well-formed requests, and RawClient on a bare socket
 * sends what ordinary clients never do: a huge declared body, an endless header line, headers
 * never finished or sent a byte at a time. Each raw check fixes a deadline before sending and
 * reads only the status line. A server that waits for the whole request then fails by timing out
 * rather than hanging the test.
 */
#include "platform/Simulation/LicenseServerEndpoint.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/AVFoundation/KeySystem/ContentKeyLicense.h"
#include "platform/AVFoundation/SimulatedKeySystem.h"
#include "tests/support/SanitizerDeadline.h"

namespace {

using namespace std::chrono_literals;
using platform::Data;
using Clock = std::chrono::steady_clock;

// Builds a request the server can answer. The simulated key system makes it from the server's
// application certificate and a content id, then it is serialized, base64 encoded and ended with a
// newline.
std::string keyRequestBody() {
  auto request = platform::SimulatedKeySystem::shared().makeKeyRequestData(
      platform::LicenseServer().settings().applicationCertificate, Data::fromString("keys.example.com/t"), false);
  return request->serialize().base64EncodedString() + "\n";
}

// A client on a bare socket, to send what a well-behaved client would not, and to stop halfway.
class RawClient {
 public:
  explicit RawClient(int port) : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect is recorded rather than thrown, so each test can assert on connected().
    connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(socket_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }

  // Sends bytes until the server stops taking them (it may answer and close before the end).
  void send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL keeps a peer that already closed from raising SIGPIPE; the error return then
      // ends the loop early.
      auto written = ::send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (written <= 0) return;
      sent += static_cast<size_t>(written);
    }
  }

  // The status code of the answer, or 0 when no status line arrived by deadline.
  int status(Clock::time_point deadline) {
    std::string received;
    // Reads until the first CRLF, which ends the status line; headers and body past it are never
    // parsed.
    while (received.find("\r\n") == std::string::npos && waitReadable(deadline - Clock::now())) {
      char buffer[4096];
      auto got = ::recv(socket_, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      received.append(buffer, static_cast<size_t>(got));
    }
    // In "HTTP/1.1 413 Payload Too Large" the code starts at offset 9, so substr(9, 3) gives
    // "413". The size check makes sure all three digits arrived.
    if (received.rfind("HTTP/1.1 ", 0) != 0 || received.size() < 12) return 0;
    return std::stoi(received.substr(9, 3));
  }

  // Whether the server answered or closed the connection within timeout.
  bool waitReadable(Clock::duration timeout) {
    pollfd watched{socket_, POLLIN, 0};
    // Rounding up keeps a remaining 0.4 ms from becoming 0. A timeout already spent returns false
    // without calling poll, since poll treats a negative timeout as waiting forever.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
    return milliseconds > 0 && ::poll(&watched, 1, static_cast<int>(milliseconds)) > 0;
  }

 private:
  int socket_;
  bool connected_ = false;
};

std::string chunkedBody(size_t size) {
  const std::string chunk(64 * 1024, 'A');
  std::string body;
  // Each chunk is 64 KiB, 0x10000 bytes, hence the "10000" size line. Chunks are added until size
  // is reached, so 2 << 20 gives 32 chunks before the closing zero-length chunk.
  for (size_t written = 0; written < size; written += chunk.size()) body += "10000\r\n" + chunk + "\r\n";
  return body + "0\r\n\r\n";
}

TEST(LicenseServerEndpointTest, AnswersBase64KeyRequestDataWithABase64Licence) {
  platform::LicenseServerEndpoint endpoint;
  ASSERT_TRUE(endpoint.start());
  auto url = endpoint.licenseUrl();
  // Cuts the trailing "/license" to get the base address the client needs.
  httplib::Client client(url.substr(0, url.rfind('/')));

  auto answered = client.Post("/license", keyRequestBody(), "text/plain");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  auto license = Data::fromBase64(answered->body);
  ASSERT_TRUE(license);
  auto opened = platform::ContentKeyLicense::open(*license, platform::SimulatedKeySystem::Settings().licenseServerSecret);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->license.contentId, "keys.example.com/t");

  // Text that isn't base64 and a short base64 text are both refused with 400.
  for (const char* body : {"%%%", "c3Bj"}) {
    auto refused = client.Post("/license", body, "text/plain");
    ASSERT_TRUE(refused) << body;
    EXPECT_EQ(refused->status, 400) << body;
  }
}

TEST(LicenseServerEndpointTest, RefusesAnOversizedRequestWithoutWaitingForItAllAndGoesOnServing) {
  platform::LicenseServerEndpoint endpoint;
  ASSERT_TRUE(endpoint.start());
  const std::string post = "POST /license HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  struct Case {
    const char* what;
    std::string sent;
    int status;
  };
  const Case cases[] = {
      {"a declared body of 400 MB, none of it sent", post + "Content-Length: 419430400\r\n\r\n", 413},
      {"a chunked body of 2 MB", post + "Transfer-Encoding: chunked\r\n\r\n" + chunkedBody(2 << 20), 413},
      {"a header line that does not end",
       "GET /certificate HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(1 << 20, 'a'), 400},
  };
  for (const auto& test : cases) {
    RawClient client(endpoint.port());
    ASSERT_TRUE(client.connected()) << test.what;
    const auto deadline = Clock::now() + test_support::scaledDeadline(2000ms);
    client.send(test.sent);
    EXPECT_EQ(client.status(deadline), test.status) << test.what;
  }

  // A normal request after the refusals shows the server is still serving.
  httplib::Client client("http://127.0.0.1:" + std::to_string(endpoint.port()));
  auto answered = client.Post("/license", keyRequestBody(), "text/plain");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
}

TEST(LicenseServerEndpointTest, ClientsThatNeverFinishTheirHeadersHoldUpNoOtherRequest) {
  platform::LicenseServerEndpoint endpoint;
  ASSERT_TRUE(endpoint.start());
  const std::string partial = "GET /certificate HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::vector<std::unique_ptr<RawClient>> stalled;
  // Thirty-two connections are left mid-headers and stay open in stalled until the test ends.
  for (int i = 0; i < 32; ++i) {
    stalled.push_back(std::make_unique<RawClient>(endpoint.port()));
    stalled.back()->send(partial);
  }

  const auto deadline = Clock::now() + test_support::scaledDeadline(2000ms);
  RawClient asking(endpoint.port());
  // The blank line completes this request, so it must be served while the others stay stalled.
  asking.send(partial + "\r\n");
  EXPECT_EQ(asking.status(deadline), 200);
}

TEST(LicenseServerEndpointTest, CutsOffAClientThatTricklesItsHeaders) {
  platform::LicenseServerEndpoint endpoint;
  ASSERT_TRUE(endpoint.start());
  RawClient trickling(endpoint.port());
  trickling.send("GET /certificate HTTP/1.1\r\nX-Slow: ");
  // A byte each 200 ms would keep a connection forever if only the wait for each read were bounded.
  const auto giveUp = Clock::now() + test_support::scaledDeadline(10000ms);
  bool cutOff = false;
  // Stops once the socket turns readable, meaning the server answered or closed; giveUp bounds the
  // test if that never happens.
  while (!cutOff && Clock::now() < giveUp) {
    trickling.send("a");
    cutOff = trickling.waitReadable(200ms);
  }
  EXPECT_TRUE(cutOff);
}

TEST(LicenseServerEndpointTest, AnswersTheApplicationCertificateAndListensOnTheGivenPortWhenFree) {
  platform::LicenseServerEndpoint endpoint;
  ASSERT_TRUE(endpoint.start());
  httplib::Client client("http://127.0.0.1:" + std::to_string(endpoint.port()));
  auto answered = client.Get("/certificate");
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 200);
  EXPECT_EQ(answered->body, platform::LicenseServer().settings().applicationCertificate.base64EncodedString());

  platform::LicenseServerEndpoint second;
  // A port another endpoint holds can't be bound; after stop it can be taken.
  EXPECT_FALSE(second.start(endpoint.port())) << "the port is taken";
  const int port = endpoint.port();
  endpoint.stop();
  ASSERT_TRUE(second.start(port));
  EXPECT_EQ(second.licenseUrl(), "http://127.0.0.1:" + std::to_string(port) + "/license");
}

}  // namespace
