/*
 * Converts between Value trees and JSON text. Reading streams nlohmann's SAX events into
 * ValueBuilder, which builds Values directly, enforces kMaximumDepth, optionally refuses repeated
 * keys and records the first reason a parse stopped; jsonObject turns such a stop into a
 * Cocoa-domain error. Writing first checks the whole tree with isValid, then converts it to
 * ordered_json and dumps it.
 */
#include "platform/Foundation/JSONSerialization.h"

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Foundation/Utf16Text.h"

namespace platform {

namespace {

constexpr int64_t kInvalidTextCode = 3840;    // the text is not JSON
constexpr int64_t kInvalidObjectCode = 3851;  // the value cannot be written as JSON

// The description goes into userInfo under NSDebugDescription, alongside any entries the caller
// passed.
ErrorPtr jsonError(int64_t code, std::string description, Dictionary userInfo = {}) {
  userInfo.set("NSDebugDescription", std::move(description));
  return Error::make(kNSCocoaErrorDomain, code, std::move(userInfo));
}

// Builds a Value from the library's parse events, without a document in between, and stops the parse
// past kMaximumDepth.
class ValueBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ValueBuilder(JSONSerialization::ReadingOptions options) : options_(options) {}

  std::optional<Value> result;
  std::string failure;
  std::string repeatedKeyPath;  // set when a refused repeated key stopped the parse

  bool null() override { return add(Value()); }
  bool boolean(bool value) override { return add(Value(value)); }
  bool number_integer(number_integer_t value) override { return add(Value(static_cast<int64_t>(value))); }
  bool number_unsigned(number_unsigned_t value) override {
    // Values above INT64_MAX become doubles and lose precision past 2^53, so 18446744073709551615
    // reads as 1.8446744073709552e19.
    if (value > static_cast<number_unsigned_t>(INT64_MAX)) return add(Value(static_cast<double>(value)));
    return add(Value(static_cast<int64_t>(value)));
  }
  // The library refuses numbers out of a double's range, so value is finite.
  bool number_float(number_float_t value, const string_t&) override { return add(Value(value)); }
  bool string(string_t& value) override { return add(Value(std::move(value))); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(Value(Dictionary())); }
  bool key(string_t& value) override {
    // Key events only come inside objects, so the innermost open container is a dictionary here.
    if (options_.refusesRepeatedKeys && open_.back().asDictionary().contains(value)) {
      repeatedKeyPath = pathOfOpenContainer();
      // For {"a":[{"k":1,"k":2}]} the open containers give "a" then "a[0]", and the key makes
      // "a[0].k"; a repeated top-level key gives just its name.
      appendStep(repeatedKeyPath, value);
      return fail("the key " + repeatedKeyPath + " is repeated");
    }
    // The key waits in its slot until add() stores the value that follows it.
    keys_.back() = std::move(value);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Value(Array())); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    return fail("the text is not JSON near byte " + std::to_string(position));
  }

 private:
  bool fail(std::string why) {
    // Keeps the first reason only; returning false makes sax_parse stop and answer false.
    if (failure.empty()) failure = std::move(why);
    return false;
  }
  bool open(Value container) {
    // A limit of N lets N containers be open at once and refuses the next one, the same count
    // isValid allows when writing.
    if (static_cast<int>(open_.size()) >= JSONSerialization::kMaximumDepth) {
      return fail("the text nests deeper than " + std::to_string(JSONSerialization::kMaximumDepth) + " levels");
    }
    open_.push_back(std::move(container));
    // Arrays get a key slot too, so keys_ stays parallel to open_.
    keys_.emplace_back();
    return true;
  }
  static void appendStep(std::string& path, const std::string& key) {
    if (!path.empty()) path += '.';
    path += key;
  }
  // Each open container below the outermost is the pending key or the next element of the one before.
  std::string pathOfOpenContainer() const {
    std::string path;
    // Stops before the innermost container, whose own key is the one being reported.
    for (size_t level = 0; level + 1 < open_.size(); ++level) {
      if (open_[level].isArray()) {
        // The open child has not been added to its array yet, so the array's size is the index it
        // will take.
        path += "[" + std::to_string(open_[level].asArray().size()) + "]";
      } else {
        appendStep(path, keys_[level]);
      }
    }
    return path;
  }
  bool close() {
    // The finished container is detached and handed to its parent like any scalar, or becomes the
    // result when it was the outermost.
    Value done = std::move(open_.back());
    open_.pop_back();
    keys_.pop_back();
    return add(std::move(done));
  }
  bool add(Value value) {
    if (open_.empty()) {
      // A top-level scalar such as 42 also lands here.
      result = std::move(value);
    } else if (open_.back().isArray()) {
      open_.back().asArray().push_back(std::move(value));
    } else {
      open_.back().asDictionary().set(std::move(keys_.back()), std::move(value));
    }
    return true;
  }

  JSONSerialization::ReadingOptions options_;
  std::vector<Value> open_;         // the containers being filled, outermost first
  std::vector<std::string> keys_;  // the pending key of each open dictionary
};

bool isValid(const Value& value, int depth) {
  switch (value.type()) {
    case Value::Type::null:
    case Value::Type::boolean:
    case Value::Type::integer:
      return true;
    case Value::Type::real:
      // NaN and infinity are refused, because JSON has no text for them.
      return std::isfinite(value.asDouble());
    case Value::Type::string:
      // Strings and dictionary keys must pass isUtf8.
      return isUtf8(value.asString());
    case Value::Type::array:
      // Containers at depth kMaximumDepth or deeper are refused, with the root at depth 0.
      if (depth >= JSONSerialization::kMaximumDepth) return false;
      for (const Value& element : value.asArray()) {
        if (!isValid(element, depth + 1)) return false;
      }
      return true;
    case Value::Type::dictionary:
      if (depth >= JSONSerialization::kMaximumDepth) return false;
      for (const auto& [key, element] : value.asDictionary()) {
        if (!isUtf8(key) || !isValid(element, depth + 1)) return false;
      }
      return true;
    default:
      return false;
  }
}

// Dictionaries keep their insertion order in the text.
nlohmann::ordered_json toJSON(const Value& value) {
  switch (value.type()) {
    case Value::Type::boolean:
      return value.asBool();
    case Value::Type::integer:
      return value.asInteger();
    case Value::Type::real:
      return value.asDouble();
    case Value::Type::string:
      return value.asString();
    case Value::Type::array: {
      nlohmann::ordered_json array = nlohmann::ordered_json::array();
      for (const Value& element : value.asArray()) array.push_back(toJSON(element));
      return array;
    }
    case Value::Type::dictionary: {
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      for (const auto& [key, element] : value.asDictionary()) object[key] = toJSON(element);
      return object;
    }
    default:
      // Only null reaches this case through data(), because isValid has already refused every
      // other type.
      return nullptr;
  }
}

}  // namespace

bool JSONSerialization::isValidJSONObject(const Value& value) { return isValid(value, 0); }

std::optional<Data> JSONSerialization::data(const Value& value, ErrorPtr* error) {
  if (!isValidJSONObject(value)) {
    if (error) *error = jsonError(kInvalidObjectCode, "the value cannot be written as JSON");
    return std::nullopt;
  }
  // dump() with no indent gives compact text.
  return Data::fromString(toJSON(value).dump());
}

std::optional<Value> JSONSerialization::jsonObject(std::string_view text, ErrorPtr* error) {
  return jsonObject(text, ReadingOptions(), error);
}

std::optional<Value> JSONSerialization::jsonObject(std::string_view text, ReadingOptions options, ErrorPtr* error) {
  ValueBuilder builder(options);
  bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  // Either a stopped parse or a parse that produced no value answers the error.
  if (!parsed || !builder.result) {
    if (error) {
      Dictionary userInfo;
      if (!builder.repeatedKeyPath.empty()) userInfo.set(kRepeatedKeyPathKey, builder.repeatedKeyPath);
      *error = jsonError(kInvalidTextCode, builder.failure.empty() ? "the text is not JSON" : builder.failure,
                         std::move(userInfo));
    }
    return std::nullopt;
  }
  return std::move(builder.result);
}

std::optional<Value> JSONSerialization::jsonObject(const Data& data, ErrorPtr* error) {
  // Views the bytes without copying them and without needing a terminating zero.
  return jsonObject(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), error);
}

}  // namespace platform
