/*
 * Looks up, sets, removes and appends a request's header fields in its headers_ map.
 */
#include "platform/Foundation/URLRequest.h"

namespace platform {

std::optional<std::string> URLRequest::valueForHTTPHeaderField(const std::string& field) const {
  auto found = headers_.find(field);
  if (found == headers_.end()) return std::nullopt;
  return found->second;
}

void URLRequest::setValue(std::optional<std::string> value, const std::string& field) {
  if (!value) {
    headers_.erase(field);
    return;
  }
  // Replaces any value already there.
  headers_.insert_or_assign(field, std::move(*value));
}

void URLRequest::addValue(const std::string& value, const std::string& field) {
  // An existing field gets the new value after a comma: "a" then "b" gives "a,b".
  auto [entry, inserted] = headers_.emplace(field, value);
  if (!inserted) entry->second += "," + value;
}

}  // namespace platform
