#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/Simulation/LicenseServer.h"

namespace platform {

class BoundedHttpServer;

// The licence server over loopback HTTP: POST /license with the key request data as base64 text in
// the body answers 200 with the licence as base64 text, or 400 with the reason; GET /certificate
// answers the application certificate as base64 text. It serves within BoundedHttpServer's default
// limits: one request per connection, arriving within 5 s, with at most 16 KiB of request line and
// headers and a body of at most 1 MiB (413 beyond it).
class LicenseServerEndpoint {
 public:
  explicit LicenseServerEndpoint(LicenseServer server = LicenseServer());
  ~LicenseServerEndpoint();
  LicenseServerEndpoint(const LicenseServerEndpoint&) = delete;
  LicenseServerEndpoint& operator=(const LicenseServerEndpoint&) = delete;

  // Listens on 127.0.0.1 at port, or at a free one for 0; false when the port could not be bound.
  bool start(int port = 0);
  void stop();
  // "http://127.0.0.1:<port>/license" and "http://127.0.0.1:<port>/certificate" once started.
  std::string licenseUrl() const;
  std::string certificateUrl() const;
  int port() const { return port_; }

 private:
  const LicenseServer server_;
  std::unique_ptr<BoundedHttpServer> http_;
  std::thread listener_;
  int port_ = 0;
};

}  // namespace platform
