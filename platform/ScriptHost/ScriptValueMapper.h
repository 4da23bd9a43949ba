#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

namespace platform {

// Maps plain data to script values and back, within bounds of nesting and size either way (a graph
// that shares one part many times over is copied at each place). Script queue only.
class ScriptValueMapper {
 public:
  static constexpr int kMaxDepth = 64;
  static constexpr size_t kMaxNodes = 100000;

  // objectKeys is the script's Object.keys; defineEntry(object, key, value) defines an own entry.
  // The caller keeps both alive.
  ScriptValueMapper(JSObjectRef objectKeys, JSObjectRef defineEntry)
      : objectKeys_(objectKeys), defineEntry_(defineEntry) {}

  // The script value of value; a part nested deeper than the bound crosses as null (logged).
  JSValueRef toScript(JSContextRef ctx, const Value& value) const { return toScript(ctx, value, 0); }
  // The plain data of a script value (undefined is null), or why it is refused: a function, a
  // BigInt, a cycle, too deep or too large, or what a getter or a proxy threw.
  Result<Value, std::string> fromScript(JSContextRef ctx, JSValueRef value) const;

 private:
  // One conversion of a script value into plain data.
  struct Reading {
    std::vector<JSObjectRef> ancestors;
    size_t nodes = 0;
  };
  // None stands for undefined and symbols: left out of objects, null in arrays.
  using Read = Result<std::optional<Value>, std::string>;

  JSValueRef toScript(JSContextRef ctx, const Value& value, int depth) const;
  JSValueRef toScriptObject(JSContextRef ctx, const Dictionary& dictionary, int depth) const;
  Read read(JSContextRef ctx, JSValueRef value, Reading& reading, int depth) const;
  Read readObject(JSContextRef ctx, JSObjectRef object, Reading& reading, int depth) const;

  JSObjectRef objectKeys_;
  JSObjectRef defineEntry_;
};

}  // namespace platform
