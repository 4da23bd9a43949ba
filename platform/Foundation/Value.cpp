#include "platform/Foundation/Value.h"

#include <cstdio>
#include <ostream>
#include <sstream>

#include "platform/Foundation/Error.h"

namespace platform {

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
  for (const auto& entry : entries) set(entry.first, entry.second);
}

void Dictionary::set(std::string key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
}

const Value* Dictionary::find(const std::string& key) const {
  for (const auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

Value* Dictionary::find(const std::string& key) {
  for (auto& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

bool Dictionary::erase(const std::string& key) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == key) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

// Equal when both hold the same keys with equal values, whatever their order.
bool Dictionary::operator==(const Dictionary& other) const {
  if (size() != other.size()) return false;
  for (const auto& [key, value] : entries_) {
    const Value* theirs = other.find(key);
    if (!theirs || !(*theirs == value)) return false;
  }
  return true;
}

Value::Value(ErrorPtr value) : storage_(std::move(value)) {}

double Value::asDouble() const {
  if (isInteger()) return static_cast<double>(asInteger());
  return std::get<double>(storage_);
}

const Value* Value::find(const std::string& key) const {
  return isDictionary() ? asDictionary().find(key) : nullptr;
}

bool Value::operator==(const Value& other) const {
  if (isError() && other.isError()) {
    const auto& mine = asError();
    const auto& theirs = other.asError();
    if (mine == theirs) return true;
    return mine && theirs && *mine == *theirs;
  }
  return storage_ == other.storage_;
}

namespace {

void appendQuoted(std::string& out, const std::string& text) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default: out.push_back(c);
    }
  }
  out.push_back('"');
}

void describe(const Value& value, std::string& out) {
  switch (value.type()) {
    case Value::Type::null: out += "null"; break;
    case Value::Type::boolean: out += value.asBool() ? "true" : "false"; break;
    case Value::Type::integer: out += std::to_string(value.asInteger()); break;
    case Value::Type::real: {
      std::ostringstream stream;
      stream << value.asDouble();
      out += stream.str();
      break;
    }
    case Value::Type::string: appendQuoted(out, value.asString()); break;
    case Value::Type::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value.asArray()) {
        if (!first) out += ", ";
        first = false;
        describe(element, out);
      }
      out.push_back(']');
      break;
    }
    case Value::Type::dictionary: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, element] : value.asDictionary()) {
        if (!first) out += ", ";
        first = false;
        appendQuoted(out, key);
        out += ": ";
        describe(element, out);
      }
      out.push_back('}');
      break;
    }
    case Value::Type::data: out += "<data " + std::to_string(value.asData().size()) + " bytes>"; break;
    case Value::Type::date: {
      char text[64];
      std::snprintf(text, sizeof text, "<date %.3f>", value.asDate().timeIntervalSince1970());
      out += text;
      break;
    }
    case Value::Type::error:
      out += value.asError() ? "<error " + value.asError()->description() + ">" : "<error null>";
      break;
  }
}

}  // namespace

std::string Value::description() const {
  std::string out;
  describe(*this, out);
  return out;
}

std::ostream& operator<<(std::ostream& stream, const Value& value) { return stream << value.description(); }

}  // namespace platform
