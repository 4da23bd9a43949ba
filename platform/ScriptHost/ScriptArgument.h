#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Foundation/Value.h"

namespace platform {

// How a script value becomes the typed parameter of an exported method; none when it does not fit.
template <typename T>
struct ScriptArgument;

template <>
struct ScriptArgument<Value> {
  static constexpr const char* kTypeName = "any value";
  static std::optional<Value> fromValue(const Value& value) { return value; }
};

template <>
struct ScriptArgument<bool> {
  static constexpr const char* kTypeName = "a boolean";
  static std::optional<bool> fromValue(const Value& value) {
    if (!value.isBool()) return std::nullopt;
    return value.asBool();
  }
};

template <>
struct ScriptArgument<double> {
  static constexpr const char* kTypeName = "a number";
  static std::optional<double> fromValue(const Value& value) {
    if (!value.isNumber()) return std::nullopt;
    return value.asDouble();
  }
};

template <>
struct ScriptArgument<int64_t> {
  static constexpr const char* kTypeName = "an integer";
  static std::optional<int64_t> fromValue(const Value& value) {
    if (value.isInteger()) return value.asInteger();
    // The script has one number type: a whole double in range is an integer.
    if (!value.isDouble()) return std::nullopt;
    double number = value.asDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0) {
      return std::nullopt;
    }
    return static_cast<int64_t>(number);
  }
};

template <>
struct ScriptArgument<int> {
  static constexpr const char* kTypeName = "an integer";
  static std::optional<int> fromValue(const Value& value) {
    auto integer = ScriptArgument<int64_t>::fromValue(value);
    if (!integer || *integer < INT32_MIN || *integer > INT32_MAX) return std::nullopt;
    return static_cast<int>(*integer);
  }
};

template <>
struct ScriptArgument<std::string> {
  static constexpr const char* kTypeName = "a string";
  static std::optional<std::string> fromValue(const Value& value) {
    if (!value.isString()) return std::nullopt;
    return value.asString();
  }
};

template <>
struct ScriptArgument<Array> {
  static constexpr const char* kTypeName = "an array";
  static std::optional<Array> fromValue(const Value& value) {
    if (!value.isArray()) return std::nullopt;
    return value.asArray();
  }
};

template <>
struct ScriptArgument<Dictionary> {
  static constexpr const char* kTypeName = "an object";
  static std::optional<Dictionary> fromValue(const Value& value) {
    if (!value.isDictionary()) return std::nullopt;
    return value.asDictionary();
  }
};

// Null (or a missing argument) is none; anything else must fit T.
template <typename T>
struct ScriptArgument<std::optional<T>> {
  static constexpr const char* kTypeName = ScriptArgument<T>::kTypeName;
  static std::optional<std::optional<T>> fromValue(const Value& value) {
    if (value.isNull()) return std::optional<T>();
    auto converted = ScriptArgument<T>::fromValue(value);
    if (!converted) return std::nullopt;
    return std::optional<T>(std::move(*converted));
  }
};

}  // namespace platform
