#pragma once

#include <climits>
#include <cstdint>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/EncodableRecord.h"
#include "platform/ScriptHost/ScriptTypeName.h"

namespace platform {

namespace script_argument_detail {

// The two texts joined into one zero-terminated array of Size characters, at compile time.
template <size_t Size>
constexpr std::array<char, Size + 1> joined(std::string_view first, std::string_view second) {
  std::array<char, Size + 1> text{};
  size_t at = 0;
  for (char each : first) text[at++] = each;
  for (char each : second) text[at++] = each;
  return text;
}

}  // namespace script_argument_detail

// How a script value becomes the typed parameter of an exported method (fromValue; none when it
// does not fit), and how a typed value goes back to the script (toValue). A type whose refusal says
// more than its kTypeName also has read (see readScriptArgument).
template <typename T>
struct ScriptArgument;

// Why a script value is not the parameter, as said after "argument N": " must be a string, not a
// number", or for a record ": \"nonce\" must be a string, not a number".
struct ArgumentRefusal {
  std::string text;
};

namespace script_argument_detail {

inline ArgumentRefusal typeMismatch(const char* typeName, const Value& value) {
  return {std::string(" must be ") + typeName + ", not " + scriptTypeName(value)};
}

// For fromValue of a type that has read.
template <typename T>
std::optional<T> valueIfRead(Result<T, ArgumentRefusal> read) {
  if (!read) return std::nullopt;
  return std::move(*read);
}

}  // namespace script_argument_detail

// The parameter the script value makes, or why it makes none.
template <typename T>
Result<T, ArgumentRefusal> readScriptArgument(const Value& value) {
  if constexpr (requires { ScriptArgument<T>::read(value); }) {
    return ScriptArgument<T>::read(value);
  } else {
    auto converted = ScriptArgument<T>::fromValue(value);
    if (!converted) return script_argument_detail::typeMismatch(ScriptArgument<T>::kTypeName, value);
    return std::move(*converted);
  }
}

template <>
struct ScriptArgument<Value> {
  static constexpr const char* kTypeName = "any value";
  static std::optional<Value> fromValue(const Value& value) { return value; }
  static Value toValue(Value value) { return value; }
};

template <>
struct ScriptArgument<bool> {
  static constexpr const char* kTypeName = "a boolean";
  static std::optional<bool> fromValue(const Value& value) {
    if (!value.isBool()) return std::nullopt;
    return value.asBool();
  }
  static Value toValue(bool value) { return value; }
};

template <>
struct ScriptArgument<double> {
  static constexpr const char* kTypeName = "a number";
  static std::optional<double> fromValue(const Value& value) {
    if (!value.isNumber()) return std::nullopt;
    return value.asDouble();
  }
  static Value toValue(double value) { return value; }
};

template <>
struct ScriptArgument<int64_t> {
  static constexpr const char* kTypeName = "an integer";
  // The script has one number type: a whole double in range is an integer.
  static std::optional<int64_t> fromValue(const Value& value) { return wholeNumber(value); }
  static Value toValue(int64_t value) { return value; }
};

template <>
struct ScriptArgument<int> {
  static constexpr const char* kTypeName = "an integer";
  static std::optional<int> fromValue(const Value& value) {
    auto integer = ScriptArgument<int64_t>::fromValue(value);
    if (!integer || *integer < INT32_MIN || *integer > INT32_MAX) return std::nullopt;
    return static_cast<int>(*integer);
  }
  static Value toValue(int value) { return value; }
};

template <>
struct ScriptArgument<std::string> {
  static constexpr const char* kTypeName = "a string";
  static std::optional<std::string> fromValue(const Value& value) {
    if (!value.isString()) return std::nullopt;
    return value.asString();
  }
  static Value toValue(std::string value) { return Value(std::move(value)); }
};

template <>
struct ScriptArgument<Array> {
  static constexpr const char* kTypeName = "an array";
  static std::optional<Array> fromValue(const Value& value) {
    if (!value.isArray()) return std::nullopt;
    return value.asArray();
  }
  static Value toValue(Array value) { return Value(std::move(value)); }
};

template <>
struct ScriptArgument<Dictionary> {
  static constexpr const char* kTypeName = "an object";
  static std::optional<Dictionary> fromValue(const Value& value) {
    if (!value.isDictionary()) return std::nullopt;
    return value.asDictionary();
  }
  static Value toValue(Dictionary value) { return Value(std::move(value)); }
};

// Null (or a missing argument) is none; anything else must fit T.
template <typename T>
struct ScriptArgument<std::optional<T>> {
  static constexpr const char* kTypeName = ScriptArgument<T>::kTypeName;
  static Result<std::optional<T>, ArgumentRefusal> read(const Value& value) {
    if (value.isNull()) return std::optional<T>();
    auto converted = readScriptArgument<T>(value);
    RETURN_IF_FAILED(converted);
    return std::optional<T>(std::move(*converted));
  }
  static std::optional<std::optional<T>> fromValue(const Value& value) {
    return script_argument_detail::valueIfRead(read(value));
  }
  static Value toValue(std::optional<T> value) { return value ? ScriptArgument<T>::toValue(std::move(*value)) : Value(); }
};

// An array whose every element fits T.
template <typename T>
struct ScriptArgument<std::vector<T>> {
  static constexpr std::string_view kPrefix = "an array whose every element is ";
  static constexpr std::string_view kElementName = ScriptArgument<T>::kTypeName;
  static constexpr auto kTypeNameText =
      script_argument_detail::joined<kPrefix.size() + kElementName.size()>(kPrefix, kElementName);
  static constexpr const char* kTypeName = kTypeNameText.data();
  static std::optional<std::vector<T>> fromValue(const Value& value) {
    if (!value.isArray()) return std::nullopt;
    std::vector<T> elements;
    for (const auto& element : value.asArray()) {
      auto converted = ScriptArgument<T>::fromValue(element);
      if (!converted) return std::nullopt;
      elements.push_back(std::move(*converted));
    }
    return elements;
  }
  static Value toValue(std::vector<T> elements) {
    Array array;
    for (auto& element : elements) array.push_back(ScriptArgument<T>::toValue(std::move(element)));
    return Value(std::move(array));
  }
};

// A record goes to the script as the dictionary of its fields, and comes back from one (see
// EncodableRecord.h); a missing or mistyped field is named in the refusal.
template <EncodableRecord Record>
struct ScriptArgument<Record> {
  static constexpr const char* kTypeName = "an object";
  static Result<Record, ArgumentRefusal> read(const Value& value) {
    if (!value.isDictionary()) return script_argument_detail::typeMismatch(kTypeName, value);
    auto record = fromDictionary<Record>(value.asDictionary());
    if (!record) return ArgumentRefusal{": " + record.error().description()};
    return std::move(*record);
  }
  static std::optional<Record> fromValue(const Value& value) { return script_argument_detail::valueIfRead(read(value)); }
  static Value toValue(const Record& record) { return Value(toDictionary(record)); }
};

}  // namespace platform
