#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace test_support {

// An HTTP server on 127.0.0.1 and a free port, serving on its own threads. Add routes through
// routes(), then start(); it stops when destroyed.
class LoopbackServer {
 public:
  LoopbackServer() = default;
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& routes() { return server_; }
  void start();
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string url(const std::string& path) const;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace test_support
