/*
 * Serves a LicenseServer over loopback HTTP on a BoundedHttpServer that runs its accept loop on
 * listener_. start builds the server, adds the certificate and licence routes, binds, and then
 * starts the loop. stop ends the loop, joins the thread and drops the server, and the destructor
 * calls stop. Both routes read only the const server_.
 */
#include "platform/Simulation/LicenseServerEndpoint.h"

#include <atomic>
#include <memory>

#include "platform/Simulation/BoundedHttpServer.h"

namespace platform {
namespace {

// Drops surrounding whitespace, a trailing newline included, before the body is decoded.
std::string trimmedText(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

LicenseServerEndpoint::LicenseServerEndpoint(LicenseServer server) : server_(std::move(server)) {}

LicenseServerEndpoint::~LicenseServerEndpoint() { stop(); }

bool LicenseServerEndpoint::start(int port) {
  // A second start while running does nothing and returns true; the port stays the one already
  // bound.
  if (http_) return true;
  http_ = std::make_unique<BoundedHttpServer>(BoundedHttpServer::Limits());
  // A port another server holds is refused, not shared with it.
  http_->set_socket_options([](socket_t socket) {
    int reuse = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  });
  http_->Get("/certificate", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(server_.settings().applicationCertificate.base64EncodedString(), "text/plain");
  });
  http_->postWithinLimit("/license", [this](const std::string& body, httplib::Response& response) {
    auto spc = Data::fromBase64(trimmedText(body));
    if (!spc) {
      response.status = 400;
      response.set_content("The body is not base64 key request data.", "text/plain");
      return;
    }
    auto answer = server_.handleLicenseRequest(*spc);
    // Refusals from the licence server, such as a malformed request or an unknown certificate,
    // become 400 carrying the error's description.
    if (!answer) {
      response.status = 400;
      response.set_content(answer.error()->localizedDescription(), "text/plain");
      return;
    }
    response.set_content(answer->base64EncodedString(), "text/plain");
  });
  port_ = http_->bindLoopback(port);
  // port_ keeps -1 after a failed bind. http_ is dropped so that a later start can try again.
  if (port_ <= 0) {
    http_.reset();
    return false;
  }
  // The flag is shared with the thread, so it outlives start. It ends the wait below when
  // listen_after_bind returns without ever running, so start cannot spin forever.
  auto listenEnded = std::make_shared<std::atomic<bool>>(false);
  // The raw pointer stays valid because stop joins this thread before it resets http_.
  listener_ = std::thread([http = http_.get(), listenEnded] {
    http->listen_after_bind();
    *listenEnded = true;
  });
  // A stop before the accept loop runs would be lost, so start returns once it runs.
  while (!http_->is_running() && !*listenEnded) std::this_thread::yield();
  return true;
}

void LicenseServerEndpoint::stop() {
  if (!http_) return;
  // stop ends the accept loop and the thread is joined before the server is destroyed.
  http_->stop();
  if (listener_.joinable()) listener_.join();
  http_.reset();
}

// Before start the URL carries port 0, and after a failed start it carries -1.
std::string LicenseServerEndpoint::licenseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/license";
}

std::string LicenseServerEndpoint::certificateUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/certificate";
}

}  // namespace platform
