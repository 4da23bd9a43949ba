#include "platform/Simulation/BoundedHttpServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

using std::chrono::steady_clock;

// Waits until socket is ready for events; false once deadline has passed or on an error.
bool waitForSocket(socket_t socket, short events, steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd watched{socket, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

void readNumericAddress(int (*name)(int, sockaddr*, socklen_t*), socket_t socket, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (name(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return;
  }
  ip = host;
  port = std::atoi(service);
}

// The bytes of one request on a client's socket. A read fails once the request's time is up or
// once the request runs past its size limits, so that a slow or endless request holds neither a
// thread nor memory for long.
class BoundedRequestStream : public httplib::Stream {
 public:
  BoundedRequestStream(socket_t socket, const BoundedHttpServer::Limits& limits)
      : socket_(socket), limits_(limits), deadline_(steady_clock::now() + limits.requestTime) {}

  bool is_readable() const override { return start_ < end_ || waitForSocket(socket_, POLLIN, deadline_); }
  bool is_writable() const override { return waitForSocket(socket_, POLLOUT, steady_clock::now() + limits_.requestTime); }

  ssize_t read(char* destination, size_t size) override {
    if (allowance() == 0) return -1;
    if (start_ == end_) {
      if (!waitForSocket(socket_, POLLIN, deadline_)) return -1;
      const auto received = ::recv(socket_, buffer_.data(), buffer_.size(), 0);
      if (received <= 0) return received;
      start_ = 0;
      end_ = static_cast<size_t>(received);
    }
    const size_t count = std::min({size, end_ - start_, allowance()});
    std::memcpy(destination, buffer_.data() + start_, count);
    start_ += count;
    consume(destination, count);
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* source, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(socket_, source, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    readNumericAddress(::getpeername, socket_, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    readNumericAddress(::getsockname, socket_, ip, port);
  }
  socket_t socket() const override { return socket_; }

 private:
  size_t allowance() const {
    return (headersEnded_ ? limits_.headerBytes + limits_.bodyBytes : limits_.headerBytes) - consumed_;
  }

  // Counts the bytes handed out, watching for the empty line that ends the headers.
  void consume(const char* bytes, size_t count) {
    consumed_ += count;
    for (size_t i = 0; i < count && !headersEnded_; ++i) {
      lastThree_ = ((lastThree_ << 8) | static_cast<unsigned char>(bytes[i])) & 0xFFFFFF;
      headersEnded_ = lastThree_ == 0x0A0D0A;  // "\n\r\n"
    }
  }

  const socket_t socket_;
  const BoundedHttpServer::Limits& limits_;
  const steady_clock::time_point deadline_;
  std::array<char, 4096> buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
  size_t consumed_ = 0;
  bool headersEnded_ = false;
  uint32_t lastThree_ = 0;
};

}  // namespace

BoundedHttpServer::BoundedHttpServer(Limits limits) : limits_(limits) {
  new_task_queue = [threads = limits.threads] { return new httplib::ThreadPool(threads); };
  // A declared body over the limit is refused before any of it is read.
  set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value<uint64_t>("Content-Length") <= limits_.bodyBytes) return HandlerResponse::Unhandled;
    refuseAsTooLarge(response);
    return HandlerResponse::Handled;
  });
}

int BoundedHttpServer::bindLoopback(int port) {
  const int bound = port == 0 ? bind_to_any_port("127.0.0.1") : bind_to_port("127.0.0.1", port) ? port : -1;
  if (bound <= 0) return -1;
  // httplib listens with a backlog of 5: connections beyond it in a burst would wait a second to retry.
  ::listen(svr_sock_, SOMAXCONN);
  return bound;
}

void BoundedHttpServer::postWithinLimit(const std::string& pattern, BodyHandler handler) {
  Post(pattern, [this, handler = std::move(handler)](const httplib::Request&, httplib::Response& response,
                                                     const httplib::ContentReader& readContent) {
    std::string body;
    bool tooLarge = false;
    const bool arrived = readContent([&](const char* data, size_t size) {
      tooLarge = body.size() + size > limits_.bodyBytes;
      if (!tooLarge) body.append(data, size);
      return !tooLarge;
    });
    if (tooLarge) return refuseAsTooLarge(response);
    if (!arrived) {
      response.status = 400;
      response.set_content("The request body did not arrive in full.", "text/plain");
      return;
    }
    handler(body, response);
  });
}

void BoundedHttpServer::refuseAsTooLarge(httplib::Response& response) const {
  response.status = 413;
  response.set_content("The request body is over " + std::to_string(limits_.bodyBytes) + " bytes.", "text/plain");
}

// httplib's own reading of a connection bounds only the wait for each read, not the whole request
// nor the length of a header line, so the request is read through a stream that bounds both.
bool BoundedHttpServer::process_and_close_socket(socket_t socket) {
  BoundedRequestStream stream(socket, limits_);
  bool closedByClient = false;
  const bool answered = process_request(stream, /*close_connection=*/true, closedByClient, nullptr);
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
  return answered;
}

}  // namespace platform
