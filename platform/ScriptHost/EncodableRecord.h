#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/Value.h"

namespace platform {
namespace encodable_record_detail {

// Stands for any visitor in the EncodableRecord check; never called.
struct AnyFieldVisitor {
  template <class Field>
  void operator()(std::string_view name, const Field& value) const;
};

}  // namespace encodable_record_detail

// A record that lists each stored property once, in declaration order, as visit(name, value):
//   template <class Visit> void visitFields(Visit&& visit) const { visit("requestId", requestId); ... }
template <class Record>
concept EncodableRecord = requires(const Record& record, encodable_record_detail::AnyFieldVisitor visit) { record.visitFields(visit); };

// One key per property the script layer can receive, in declaration order (see encodeField below).
template <EncodableRecord Record>
platform::Dictionary toDictionary(const Record& record);

namespace encodable_record_detail {

template <class Field>
inline constexpr bool kIsOptional = false;
template <class Inner>
inline constexpr bool kIsOptional<std::optional<Inner>> = true;

template <class Field>
inline constexpr bool kIsPlain =
    std::is_arithmetic_v<Field> || std::same_as<Field, std::string> || std::same_as<Field, std::string_view> ||
    std::same_as<Field, platform::Value> || std::same_as<Field, platform::Array> ||
    std::same_as<Field, platform::Dictionary> || std::same_as<Field, platform::Data> ||
    std::same_as<Field, platform::Date> || std::same_as<Field, platform::ErrorPtr>;

// Whether a property of this type yields a key; decided by type alone, so an optional's key never
// depends on whether it holds a value.
template <class Field>
constexpr bool isEncodableField() {
  if constexpr (kIsPlain<Field> || EncodableRecord<Field>) {
    return true;
  } else if constexpr (kIsOptional<Field>) {
    return isEncodableField<typename Field::value_type>();
  } else if constexpr (std::ranges::input_range<Field>) {
    return isEncodableField<std::ranges::range_value_t<Field>>();
  } else {
    return false;
  }
}

// Plain values as they are (a null error as null); records as dictionaries, also inside an optional,
// since the script layer cannot take a record; collections as arrays; an absent optional as null.
template <class Field>
platform::Value encodeField(const Field& value) {
  if constexpr (std::same_as<Field, platform::ErrorPtr>) {
    return value ? platform::Value(value) : platform::Value();
  } else if constexpr (std::same_as<Field, bool>) {
    return platform::Value(value);
  } else if constexpr (std::integral<Field>) {
    return platform::Value(static_cast<int64_t>(value));
  } else if constexpr (std::floating_point<Field>) {
    return platform::Value(static_cast<double>(value));
  } else if constexpr (kIsPlain<Field>) {
    return platform::Value(value);
  } else if constexpr (EncodableRecord<Field>) {
    return platform::Value(toDictionary(value));
  } else if constexpr (kIsOptional<Field>) {
    return value ? encodeField(*value) : platform::Value();
  } else {
    platform::Array array;
    for (const auto& element : value) array.push_back(encodeField(element));
    return platform::Value(std::move(array));
  }
}

}  // namespace encodable_record_detail

template <EncodableRecord Record>
platform::Dictionary toDictionary(const Record& record) {
  platform::Dictionary dictionary;
  record.visitFields([&dictionary](std::string_view name, const auto& value) {
    using Field = std::remove_cvref_t<decltype(value)>;
    if constexpr (encodable_record_detail::isEncodableField<Field>()) {
      dictionary.set(std::string(name), encodable_record_detail::encodeField(value));
    }
  });
  return dictionary;
}

}  // namespace platform
