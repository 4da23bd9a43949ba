/*
 * Connects the script's UIManager view calls to the host. Each native reads its positional
 * arguments from the engine. When the host is gone or too few arguments came, it stops and returns
 * nullptr. Otherwise it hands the work to ScriptEngineHost, which runs it later on the main queue.
 * Tags travel as script numbers cast to int64_t. Only createView returns a value, the tag the host
 * assigned. viewManagerConfig returns an object, or undefined.
 */
#include "platform/ScriptHost/JavaScriptViewNatives.h"

#include "platform/ScriptHost/ScriptEngineHost.h"
#include "platform/ScriptHost/ScriptString.h"

namespace platform {
namespace {

// No exception slot is passed, so a conversion failure goes unreported, and the cast truncates
// toward zero (3.7 becomes tag 3).
int64_t tagAt(JSContextRef ctx, const JSValueRef arguments[], size_t index) {
  return static_cast<int64_t>(JSValueToNumber(ctx, arguments[index], nullptr));
}

// arguments[0] is the view name and arguments[1] its properties. If argumentValue yields none (it
// may set exception), no view is made. A properties value that is not a dictionary still creates
// the view, with an empty Dictionary.
JSValueRef nativeCreateView(JavaScriptEngine& engine, JSContextRef ctx, size_t count, const JSValueRef arguments[],
                            JSValueRef* exception) {
  auto host = engine.host();
  if (!host || count < 2) return nullptr;
  auto properties = engine.argumentValue(ctx, arguments[1], "UIManager.createView", exception);
  if (!properties) return nullptr;
  int64_t tag = host->createView(textOf(ctx, arguments[0]),
                                 properties->isDictionary() ? properties->asDictionary() : Dictionary());
  return JSValueMakeNumber(ctx, static_cast<double>(tag));
}

// A properties value that is not a dictionary makes this do nothing at all, unlike createView,
// which still creates the view.
JSValueRef nativeUpdateView(JavaScriptEngine& engine, JSContextRef ctx, size_t count, const JSValueRef arguments[],
                            JSValueRef* exception) {
  auto host = engine.host();
  if (!host || count < 2) return nullptr;
  auto properties = engine.argumentValue(ctx, arguments[1], "UIManager.updateView", exception);
  if (properties && properties->isDictionary()) host->updateView(tagAt(ctx, arguments, 0), properties->asDictionary());
  return nullptr;
}

// Expects tag, x, y, width and height in that order; with fewer than five arguments no frame is
// set.
JSValueRef nativeSetFrame(JavaScriptEngine& engine, JSContextRef ctx, size_t count, const JSValueRef arguments[],
                          JSValueRef*) {
  auto host = engine.host();
  if (!host || count < 5) return nullptr;
  auto number = [&](size_t i) { return JSValueToNumber(ctx, arguments[i], nullptr); };
  host->setViewFrame(tagAt(ctx, arguments, 0), CGRect::make(number(1), number(2), number(3), number(4)));
  return nullptr;
}

// arguments[0] is the parent tag and arguments[1] the child tag.
JSValueRef nativeAddChild(JavaScriptEngine& engine, JSContextRef ctx, size_t count, const JSValueRef arguments[],
                          JSValueRef*) {
  auto host = engine.host();
  if (!host || count < 2) return nullptr;
  host->addChildView(tagAt(ctx, arguments, 0), tagAt(ctx, arguments, 1));
  return nullptr;
}

JSValueRef nativeRemoveView(JavaScriptEngine& engine, JSContextRef ctx, size_t count, const JSValueRef arguments[],
                            JSValueRef*) {
  auto host = engine.host();
  if (host && count >= 1) host->removeView(tagAt(ctx, arguments, 0));
  return nullptr;
}

// For the component named by arguments[0], maps each view property's name to the array of its
// config parts. Yields undefined when no name came, there is no host, or no view manager serves
// that name.
JSValueRef nativeViewManagerConfig(JavaScriptEngine& engine, JSContextRef ctx, size_t count,
                                   const JSValueRef arguments[], JSValueRef*) {
  auto host = engine.host();
  auto managerClass = host && count >= 1 ? host->viewManagerClass(textOf(ctx, arguments[0])) : nullptr;
  if (!managerClass) return JSValueMakeUndefined(ctx);
  Dictionary properties;
  for (const auto& property : managerClass->viewProperties) {
    Array config;
    for (auto& part : property.config()) config.push_back(std::move(part));
    properties.set(property.name, std::move(config));
  }
  return engine.values().toScript(ctx, properties);
}

}  // namespace

// A function-local static, so the returned span stays valid for the life of the program.
std::span<const JavaScriptNativeEntry> javaScriptViewNatives() {
  static const JavaScriptNativeEntry kNatives[] = {
      {"createView", nativeCreateView},
      {"updateView", nativeUpdateView},
      {"setFrame", nativeSetFrame},
      {"addChild", nativeAddChild},
      {"removeView", nativeRemoveView},
      {"viewManagerConfig", nativeViewManagerConfig},
  };
  return kNatives;
}

}  // namespace platform
