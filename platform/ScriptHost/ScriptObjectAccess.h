#pragma once

#include <JavaScriptCore/JavaScript.h>

#include "platform/ScriptHost/ScriptString.h"

namespace platform {

// The property `name` of object.
inline JSValueRef property(JSContextRef ctx, JSObjectRef object, const char* name) {
  ScriptString key(name);
  return JSObjectGetProperty(ctx, object, key.get(), nullptr);
}

inline void setProperty(JSContextRef ctx, JSObjectRef object, const char* name, JSValueRef value) {
  ScriptString key(name);
  JSObjectSetProperty(ctx, object, key.get(), value, kJSPropertyAttributeNone, nullptr);
}

// value as a function, or none when it is not one.
inline JSObjectRef asFunction(JSContextRef ctx, JSValueRef value) {
  if (!value || !JSValueIsObject(ctx, value)) return nullptr;
  auto object = const_cast<JSObjectRef>(value);
  return JSObjectIsFunction(ctx, object) ? object : nullptr;
}

// A class of callable objects: call runs them, finalize lets go of their private data.
inline JSClassRef makeFunctionClass(const char* name, JSObjectCallAsFunctionCallback call,
                                    JSObjectFinalizeCallback finalize) {
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  definition.className = name;
  definition.callAsFunction = call;
  definition.finalize = finalize;
  return JSClassCreate(&definition);
}

}  // namespace platform
