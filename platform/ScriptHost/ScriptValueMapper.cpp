/*
 * Copies values both ways between the host's Value trees and the script engine. toScript recurses
 * with a depth count, and a part that is too deep crosses as null. fromScript starts one Reading,
 * which read and readObject share through the whole walk. The Reading holds the stack of objects
 * on the current path, for spotting cycles, and a count of objects seen, for the size bound. read
 * handles primitives and the object checks. readObject handles byte buffers, toJSON, arrays and
 * plain objects, recursing back into read. Each failure returns its message, which
 * RETURN_IF_FAILED passes straight up, so the first refusal ends the whole conversion.
 */
#include "platform/ScriptHost/ScriptValueMapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Foundation/Log.h"
#include "platform/ScriptHost/ScriptErrorRendering.h"
#include "platform/ScriptHost/ScriptObjectAccess.h"
#include "platform/ScriptHost/ScriptString.h"

namespace platform {
namespace {

// read turns whole numbers of at most this magnitude into integers, and everything else into
// reals.
constexpr double kMaxSafeInteger = 9007199254740992.0;

// A copy of count bytes from bytes, which may be null for none.
Data copyBytes(const uint8_t* bytes, size_t count) {
  // A null pointer gives empty data whatever count says.
  return Data(std::vector<uint8_t>(bytes, bytes + (bytes ? count : 0)));
}

}  // namespace

JSValueRef ScriptValueMapper::toScript(JSContextRef ctx, const Value& value, int depth) const {
  // The top value is at depth 0. Only the part past kMaxDepth becomes null, and its parents still
  // cross.
  if (depth > kMaxDepth) {
    NSLog("A value for the script is nested more than " + std::to_string(kMaxDepth) + " deep; it crosses as null.");
    return JSValueMakeNull(ctx);
  }
  switch (value.type()) {
    case Value::Type::null:
      return JSValueMakeNull(ctx);
    case Value::Type::boolean:
      return JSValueMakeBoolean(ctx, value.asBool());
    case Value::Type::integer:
    case Value::Type::real:
      return JSValueMakeNumber(ctx, value.asDouble());
    case Value::Type::string:
      return makeString(ctx, value.asString());
    case Value::Type::array: {
      // Made first and filled in place, so each element is reachable from a rooted value.
      JSObjectRef array = JSObjectMakeArray(ctx, 0, nullptr, nullptr);
      unsigned index = 0;
      for (const auto& element : value.asArray()) {
        // Each element is one level deeper than the array.
        JSObjectSetPropertyAtIndex(ctx, array, index++, toScript(ctx, element, depth + 1), nullptr);
      }
      return array;
    }
    case Value::Type::dictionary:
      return toScriptObject(ctx, value.asDictionary(), depth);
    case Value::Type::data: {
      const Data& data = value.asData();
      JSObjectRef bytes = JSObjectMakeTypedArray(ctx, kJSTypedArrayTypeUint8Array, data.size(), nullptr);
      // The copy is made only once the typed array exists and there are bytes. If creating it
      // fails, the value crosses as null.
      if (bytes && data.size() > 0) std::memcpy(JSObjectGetTypedArrayBytesPtr(ctx, bytes, nullptr), data.data(), data.size());
      return bytes ? static_cast<JSValueRef>(bytes) : JSValueMakeNull(ctx);
    }
    case Value::Type::date:
      // A date crosses as milliseconds since 1970, so 1.5 seconds after that gives 1500.
      return JSValueMakeNumber(ctx, value.asDate().timeIntervalSince1970() * 1000);
    case Value::Type::error: {
      const ErrorPtr& error = value.asError();
      if (!error) return JSValueMakeNull(ctx);
      // An error crosses as its rendered dictionary, which counts as the same depth as the error
      // itself.
      return toScriptObject(ctx, renderErrorForScript(*error), depth);
    }
  }
  return JSValueMakeNull(ctx);
}

JSValueRef ScriptValueMapper::toScriptObject(JSContextRef ctx, const Dictionary& dictionary, int depth) const {
  JSObjectRef object = JSObjectMake(ctx, nullptr, nullptr);
  for (const auto& [key, entry] : dictionary) {
    JSValueRef converted = toScript(ctx, entry, depth + 1);
    // A plain put of "__proto__" would replace the prototype; defining it keeps it a plain key.
    if (key == "__proto__") {
      JSValueRef arguments[] = {object, makeString(ctx, key), converted};
      JSObjectCallAsFunction(ctx, defineEntry_, nullptr, 3, arguments, nullptr);
      continue;
    }
    ScriptString name(key);
    JSObjectSetProperty(ctx, object, name.get(), converted, kJSPropertyAttributeNone, nullptr);
  }
  return object;
}

Result<Value, std::string> ScriptValueMapper::fromScript(JSContextRef ctx, JSValueRef value) const {
  Reading reading;
  auto converted = read(ctx, value, reading, 0);
  RETURN_IF_FAILED(converted);
  // A top-level undefined or symbol gives null rather than nothing.
  return std::move(*converted).value_or(Value());
}

ScriptValueMapper::Read ScriptValueMapper::read(JSContextRef ctx, JSValueRef value, Reading& reading,
                                                int depth) const {
  switch (JSValueGetType(ctx, value)) {
    case kJSTypeUndefined:
    case kJSTypeSymbol:
      // Having no value, rather than null, lets readObject drop the key, as JSON does.
      return std::optional<Value>();
    case kJSTypeNull:
      return std::optional<Value>(Value());
    case kJSTypeBoolean:
      return std::optional<Value>(JSValueToBoolean(ctx, value));
    case kJSTypeNumber: {
      double number = JSValueToNumber(ctx, value, nullptr);
      // 3.0 becomes the integer 3. 3.5, NaN, infinity and 1e300 stay reals.
      if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= kMaxSafeInteger) {
        return std::optional<Value>(static_cast<int64_t>(number));
      }
      return std::optional<Value>(number);
    }
    case kJSTypeString:
      return std::optional<Value>(textOf(ctx, value));
    case kJSTypeObject:
      break;
    default:
      // Any engine type not handled above is refused here.
      return std::string("a BigInt is not data");
  }
  auto object = const_cast<JSObjectRef>(value);
  if (JSObjectIsFunction(ctx, object)) return std::string("a function is not data");
  // ancestors holds only the current path, so an object is refused only when it contains itself.
  // One that is shared by siblings is read again at each place.
  if (std::find(reading.ancestors.begin(), reading.ancestors.end(), object) != reading.ancestors.end()) {
    return std::string("value holds a cycle");
  }
  if (depth >= kMaxDepth) return std::string("value is nested too deeply");
  // Only objects count toward kMaxNodes, across the whole reading.
  if (++reading.nodes > kMaxNodes) return std::string("value is too large");
  reading.ancestors.push_back(object);
  auto converted = readObject(ctx, object, reading, depth);
  // Popped after reading, so sibling branches do not see this object as an ancestor.
  reading.ancestors.pop_back();
  return converted;
}

ScriptValueMapper::Read ScriptValueMapper::readObject(JSContextRef ctx, JSObjectRef object, Reading& reading,
                                                      int depth) const {
  JSValueRef exception = nullptr;
  JSTypedArrayType bytesType = JSValueGetTypedArrayType(ctx, object, nullptr);
  if (bytesType == kJSTypedArrayTypeArrayBuffer) {
    auto* bytes = static_cast<const uint8_t*>(JSObjectGetArrayBufferBytesPtr(ctx, object, nullptr));
    return std::optional<Value>(copyBytes(bytes, JSObjectGetArrayBufferByteLength(ctx, object, nullptr)));
  }
  if (bytesType != kJSTypedArrayTypeNone) {
    // The pointer is to the start of the view's buffer, not of the view.
    auto* bytes = static_cast<const uint8_t*>(JSObjectGetTypedArrayBytesPtr(ctx, object, nullptr));
    // The view's offset is added so that only the view's own bytes are copied.
    if (bytes) bytes += JSObjectGetTypedArrayByteOffset(ctx, object, nullptr);
    return std::optional<Value>(copyBytes(bytes, JSObjectGetTypedArrayByteLength(ctx, object, nullptr)));
  }
  // Every step that may run the script's code (a getter, a proxy's trap) reports what it throws, so a
  // value that throws is refused with the engine's message.
  ScriptString toJSONName("toJSON");
  JSValueRef toJSONValue = JSObjectGetProperty(ctx, object, toJSONName.get(), &exception);
  if (exception) return textOf(ctx, exception);
  if (JSObjectRef toJSON = asFunction(ctx, toJSONValue)) {
    JSValueRef replaced = JSObjectCallAsFunction(ctx, toJSON, object, 0, nullptr, &exception);
    if (exception) return textOf(ctx, exception);
    // toJSON's result is read in place of the object, one level deeper. The object is still an
    // ancestor here, so a toJSON that returns its own object is refused as a cycle.
    return read(ctx, replaced, reading, depth + 1);
  }
  if (JSValueIsArray(ctx, object)) {
    Array array;
    auto length = static_cast<unsigned>(JSValueToNumber(ctx, property(ctx, object, "length"), nullptr));
    array.reserve(length);
    for (unsigned i = 0; i < length; ++i) {
      JSValueRef element = JSObjectGetPropertyAtIndex(ctx, object, i, &exception);
      if (exception) return textOf(ctx, exception);
      auto converted = read(ctx, element, reading, depth + 1);
      RETURN_IF_FAILED(converted);
      // A hole, undefined or symbol element becomes null, which keeps the array's length and
      // indices.
      array.push_back(std::move(*converted).value_or(Value()));
    }
    return std::optional<Value>(std::move(array));
  }
  // The own enumerable keys, as JSON gives them; the engine's own enumeration would keep a throw to itself.
  JSValueRef objectArgument = object;
  JSValueRef keys = JSObjectCallAsFunction(ctx, objectKeys_, nullptr, 1, &objectArgument, &exception);
  if (exception) return textOf(ctx, exception);
  auto keyArray = const_cast<JSObjectRef>(keys);
  auto count = static_cast<unsigned>(JSValueToNumber(ctx, property(ctx, keyArray, "length"), nullptr));
  Dictionary dictionary;
  dictionary.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    JSStringRef name = JSValueToStringCopy(ctx, JSObjectGetPropertyAtIndex(ctx, keyArray, i, nullptr), nullptr);
    // adopt takes over the copied name, so it is released when the loop body ends.
    ScriptString key = ScriptString::adopt(name);
    JSValueRef entry = JSObjectGetProperty(ctx, object, name, &exception);
    if (exception) return textOf(ctx, exception);
    auto converted = read(ctx, entry, reading, depth + 1);
    RETURN_IF_FAILED(converted);
    // Entries that read as no value (undefined, symbols) are left out of the dictionary.
    if (*converted) dictionary.set(key.text(), std::move(**converted));
  }
  return std::optional<Value>(std::move(dictionary));
}

}  // namespace platform
