#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/Foundation/DictionaryFields.h"
#include "platform/Foundation/Error.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"
#include "platform/ScriptHost/ScriptTypeName.h"

namespace platform {

// An optional property whose key is left out while it holds nothing (a std::optional gives null).
template <class T>
struct OmittedWhenAbsent : std::optional<T> {
  OmittedWhenAbsent() = default;
  OmittedWhenAbsent(std::optional<T> value) : std::optional<T>(std::move(value)) {}
  OmittedWhenAbsent& operator=(std::optional<T> value) {
    std::optional<T>::operator=(std::move(value));
    return *this;
  }
  bool operator==(const OmittedWhenAbsent& other) const {
    return static_cast<const std::optional<T>&>(*this) == static_cast<const std::optional<T>&>(other);
  }
};

namespace encodable_record_detail {

// Stands for any visitor in the EncodableRecord check; never called.
struct AnyFieldVisitor {
  template <class Field>
  void operator()(std::string_view name, const Field& value) const;
};

}  // namespace encodable_record_detail

// A record that lists each stored property once, in declaration order, as visit(name, value):
//   template <class Visit> void visitFields(Visit&& visit) const { visit("requestId", requestId); ... }
// The one list serves both ways: toDictionary writes it, fromDictionary reads it back.
template <class Record>
concept EncodableRecord = requires(const Record& record, encodable_record_detail::AnyFieldVisitor visit) { record.visitFields(visit); };

// One key per property the script layer can receive, in declaration order (see encodeField below).
template <EncodableRecord Record>
Dictionary toDictionary(const Record& record);

// Why a dictionary is not the record: the field, as a path from the record ("media.tracks[1].name"),
// the type it must have, and the script's word for what it holds there (none: the key is missing).
struct FieldRefusal {
  std::string field;
  std::string expected;
  std::optional<std::string> found;

  // "\"nonce\" must be a string, not a number", or "\"nonce\" is missing; it must be a string".
  std::string description() const {
    std::string quoted = "\"" + field + "\"";
    return found ? quoted + " must be " + expected + ", not " + *found : quoted + " is missing; it must be " + expected;
  }
  bool operator==(const FieldRefusal& other) const = default;
};

// The record that toDictionary wrote as this dictionary: each listed property read back from its key,
// nested records and lists included, other keys ignored. An optional property may be missing or null,
// and a Value property missing (read as null); any other missing or mistyped property refuses the
// record. Only the record's own members can be read back (see memberOf below).
template <EncodableRecord Record>
  requires std::default_initializable<Record>
Result<Record, FieldRefusal> fromDictionary(const Dictionary& dictionary);

namespace encodable_record_detail {

template <class Field>
inline constexpr bool kIsOptional = false;
template <class Inner>
inline constexpr bool kIsOptional<std::optional<Inner>> = true;
template <class Inner>
inline constexpr bool kIsOptional<OmittedWhenAbsent<Inner>> = true;

template <class Field>
inline constexpr bool kIsOmittedWhenAbsent = false;
template <class Inner>
inline constexpr bool kIsOmittedWhenAbsent<OmittedWhenAbsent<Inner>> = true;

template <class Field>
inline constexpr bool kIsPlain =
    std::is_arithmetic_v<Field> || std::same_as<Field, std::string> || std::same_as<Field, std::string_view> ||
    std::same_as<Field, Value> || std::same_as<Field, Array> || std::same_as<Field, Dictionary> ||
    std::same_as<Field, Data> || std::same_as<Field, Date> || std::same_as<Field, ErrorPtr>;

// Whether a property of this type yields a key; decided by type alone, so a std::optional's key never
// depends on whether it holds a value (an OmittedWhenAbsent's key is left out while it holds none).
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
Value encodeField(const Field& value) {
  if constexpr (std::same_as<Field, ErrorPtr>) {
    return value ? Value(value) : Value();
  } else if constexpr (std::same_as<Field, bool>) {
    return Value(value);
  } else if constexpr (std::integral<Field>) {
    return Value(static_cast<int64_t>(value));
  } else if constexpr (std::floating_point<Field>) {
    return Value(static_cast<double>(value));
  } else if constexpr (kIsPlain<Field>) {
    return Value(value);
  } else if constexpr (EncodableRecord<Field>) {
    return Value(toDictionary(value));
  } else if constexpr (kIsOptional<Field>) {
    return value ? encodeField(*value) : Value();
  } else {
    Array array;
    for (const auto& element : value) array.push_back(encodeField(element));
    return Value(std::move(array));
  }
}

// The script's word for what a property of this type must hold.
template <class Field>
std::string expectedTypeName() {
  if constexpr (std::same_as<Field, bool>) {
    return "a boolean";
  } else if constexpr (std::integral<Field>) {
    return "an integer";
  } else if constexpr (std::floating_point<Field>) {
    return "a number";
  } else if constexpr (std::same_as<Field, std::string>) {
    return "a string";
  } else if constexpr (std::same_as<Field, Value>) {
    return "any value";
  } else if constexpr (std::same_as<Field, Dictionary> || EncodableRecord<Field>) {
    return "an object";
  } else if constexpr (std::same_as<Field, Data>) {
    return "data";
  } else if constexpr (std::same_as<Field, Date>) {
    return "a date";
  } else if constexpr (std::same_as<Field, ErrorPtr>) {
    return "an error";
  } else if constexpr (kIsOptional<Field>) {
    return expectedTypeName<typename Field::value_type>();
  } else {
    return "an array";
  }
}

// visitFields is const, so a read writes through the reference it visits. That is sound for the
// members of the record being read, which is not const; anything else it visits (a value computed on
// the spot) could not be read back, and says so loudly.
template <class Record, class Field>
Field& memberOf(Record& record, const Field& visited, const std::string& path) {
  const auto* address = reinterpret_cast<const std::byte*>(std::addressof(visited));
  const auto* begin = reinterpret_cast<const std::byte*>(std::addressof(record));
  std::less<const std::byte*> before;
  if (before(address, begin) || !before(address, begin + sizeof(Record))) {
    throw std::logic_error("\"" + path + "\" is not a member of its record, so it cannot be read back");
  }
  return const_cast<Field&>(visited);
}

template <class Record>
Result<void, FieldRefusal> decodeFields(const Dictionary& dictionary, Record& record, const std::string& prefix);

// Reads one value into a property of its type; the inverse of encodeField.
template <class Field>
Result<void, FieldRefusal> decodeField(const Value& value, Field& field, const std::string& path) {
  static_assert(!std::same_as<Field, std::string_view>, "a string_view property cannot hold what is read back");
  auto refusal = [&] { return FieldRefusal{path, expectedTypeName<Field>(), scriptTypeName(value)}; };
  if constexpr (std::same_as<Field, bool>) {
    if (!value.isBool()) return refusal();
    field = value.asBool();
  } else if constexpr (std::integral<Field>) {
    auto whole = wholeNumber(value);
    if (!whole || !std::in_range<Field>(*whole)) return refusal();
    field = static_cast<Field>(*whole);
  } else if constexpr (std::floating_point<Field>) {
    if (!value.isNumber()) return refusal();
    field = static_cast<Field>(value.asDouble());
  } else if constexpr (std::same_as<Field, std::string>) {
    if (!value.isString()) return refusal();
    field = value.asString();
  } else if constexpr (std::same_as<Field, Value>) {
    field = value;
  } else if constexpr (std::same_as<Field, Array>) {
    if (!value.isArray()) return refusal();
    field = value.asArray();
  } else if constexpr (std::same_as<Field, Dictionary>) {
    if (!value.isDictionary()) return refusal();
    field = value.asDictionary();
  } else if constexpr (std::same_as<Field, Data>) {
    if (!value.isData()) return refusal();
    field = value.asData();
  } else if constexpr (std::same_as<Field, Date>) {
    if (!value.isDate()) return refusal();
    field = value.asDate();
  } else if constexpr (std::same_as<Field, ErrorPtr>) {
    if (!value.isNull() && !value.isError()) return refusal();
    field = value.isError() ? value.asError() : nullptr;
  } else if constexpr (EncodableRecord<Field>) {
    if (!value.isDictionary()) return refusal();
    return decodeFields(value.asDictionary(), field, path + ".");
  } else if constexpr (kIsOptional<Field>) {
    if (value.isNull()) {
      field.reset();
      return {};
    }
    typename Field::value_type inner{};
    RETURN_IF_FAILED(decodeField(value, inner, path));
    field = std::move(inner);
  } else {
    if (!value.isArray()) return refusal();
    Field elements;
    const Array& array = value.asArray();
    for (size_t i = 0; i < array.size(); ++i) {
      std::ranges::range_value_t<Field> element{};
      RETURN_IF_FAILED(decodeField(array[i], element, path + "[" + std::to_string(i) + "]"));
      elements.push_back(std::move(element));
    }
    field = std::move(elements);
  }
  return {};
}

template <class Record>
Result<void, FieldRefusal> decodeFields(const Dictionary& dictionary, Record& record, const std::string& prefix) {
  Result<void, FieldRefusal> outcome;
  record.visitFields([&](std::string_view name, const auto& visited) {
    using Field = std::remove_cvref_t<decltype(visited)>;
    if constexpr (isEncodableField<Field>()) {
      if (!outcome.ok()) return;
      std::string path = prefix + std::string(name);
      Field& field = memberOf(record, visited, path);
      if (const Value* value = dictionary.find(std::string(name))) {
        outcome = decodeField(*value, field, path);
      } else if constexpr (kIsOptional<Field>) {
        field.reset();
      } else if constexpr (std::same_as<Field, Value>) {
        field = Value();
      } else {
        outcome = FieldRefusal{std::move(path), expectedTypeName<Field>(), std::nullopt};
      }
    }
  });
  return outcome;
}

}  // namespace encodable_record_detail

template <EncodableRecord Record>
Dictionary toDictionary(const Record& record) {
  Dictionary dictionary;
  record.visitFields([&dictionary](std::string_view name, const auto& value) {
    using Field = std::remove_cvref_t<decltype(value)>;
    if constexpr (encodable_record_detail::isEncodableField<Field>()) {
      if constexpr (encodable_record_detail::kIsOmittedWhenAbsent<Field>) {
        if (!value) return;
      }
      dictionary.set(std::string(name), encodable_record_detail::encodeField(value));
    }
  });
  return dictionary;
}

template <EncodableRecord Record>
  requires std::default_initializable<Record>
Result<Record, FieldRefusal> fromDictionary(const Dictionary& dictionary) {
  Record record{};
  RETURN_IF_FAILED(encodable_record_detail::decodeFields(dictionary, record, ""));
  return record;
}

}  // namespace platform
