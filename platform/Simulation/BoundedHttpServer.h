#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// An HTTP server of the simulated world that no client can hold up or fill up: each connection
// carries one request, which must arrive in full within a time limit, its request line and headers
// and its body each within a size limit. A fixed number of threads serves the connections.
class BoundedHttpServer : public httplib::Server {
 public:
  struct Limits {
    std::chrono::milliseconds requestTime{5000};
    size_t headerBytes = 16 * 1024;
    size_t bodyBytes = 1024 * 1024;
    size_t threads = 64;
  };

  using BodyHandler = std::function<void(const std::string& body, httplib::Response&)>;

  explicit BoundedHttpServer(Limits limits);

  // Binds 127.0.0.1 at port, or at a free one for 0; the port bound, or -1.
  int bindLoopback(int port);

  // Answers POST pattern with handler once the whole body has arrived within the body limit, and
  // 413 to a longer body, whether its length was declared or it came in chunks.
  void postWithinLimit(const std::string& pattern, BodyHandler handler);

 private:
  void refuseAsTooLarge(httplib::Response& response) const;
  bool process_and_close_socket(socket_t socket) override;

  const Limits limits_;
};

}  // namespace platform
