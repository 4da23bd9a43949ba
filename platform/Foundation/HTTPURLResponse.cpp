/*
 * Builds an HTTP response from its status code and header fields, deriving the MIME type and
 * expected length that the base URLResponse takes from the Content-Type and Content-Length fields.
 */
#include "platform/Foundation/HTTPURLResponse.h"

#include <cstdlib>

namespace platform {
namespace {

std::string mimeTypeOf(const HTTPHeaders& fields) {
  auto found = fields.find("Content-Type");
  if (found == fields.end()) return {};
  // Parameters after the first ';' are dropped and trailing spaces trimmed, so "text/html;
  // charset=utf-8" gives "text/html".
  std::string type = found->second.substr(0, found->second.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return type;
}

int64_t lengthOf(const HTTPHeaders& fields) {
  auto found = fields.find("Content-Length");
  if (found == fields.end()) return -1;
  char* end = nullptr;
  long long length = std::strtoll(found->second.c_str(), &end, 10);
  // -1 when anything follows the digits (so "12abc" or "12 " gives -1) or the number is negative.
  return end && *end == '\0' && length >= 0 ? length : -1;
}

}  // namespace

HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, HTTPHeaders headerFields)
    : URLResponse(std::move(url), mimeTypeOf(headerFields), lengthOf(headerFields)),
      statusCode_(statusCode),
      headerFields_(std::move(headerFields)) {}

std::optional<std::string> HTTPURLResponse::valueForHTTPHeaderField(const std::string& field) const {
  auto found = headerFields_.find(field);
  if (found == headerFields_.end()) return std::nullopt;
  return found->second;
}

}  // namespace platform
