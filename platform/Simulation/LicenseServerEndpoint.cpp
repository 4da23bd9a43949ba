#include "platform/Simulation/LicenseServerEndpoint.h"

#include <httplib.h>

namespace platform {
namespace {

std::string trimmedText(const std::string& text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

LicenseServerEndpoint::LicenseServerEndpoint(LicenseServer server) : server_(std::move(server)) {}

LicenseServerEndpoint::~LicenseServerEndpoint() { stop(); }

bool LicenseServerEndpoint::start() {
  if (http_) return true;
  http_ = std::make_unique<httplib::Server>();
  http_->Post("/license", [this](const httplib::Request& request, httplib::Response& response) {
    auto spc = Data::fromBase64(trimmedText(request.body));
    if (!spc) {
      response.status = 400;
      response.set_content("The body is not base64 key request data.", "text/plain");
      return;
    }
    auto answer = server_.handleLicenseRequest(*spc);
    if (!answer) {
      response.status = 400;
      response.set_content(answer.error()->localizedDescription(), "text/plain");
      return;
    }
    response.set_content(answer->base64EncodedString(), "text/plain");
  });
  port_ = http_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    http_.reset();
    return false;
  }
  listener_ = std::thread([http = http_.get()] { http->listen_after_bind(); });
  return true;
}

void LicenseServerEndpoint::stop() {
  if (!http_) return;
  http_->stop();
  if (listener_.joinable()) listener_.join();
  http_.reset();
}

std::string LicenseServerEndpoint::licenseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/license";
}

}  // namespace platform
