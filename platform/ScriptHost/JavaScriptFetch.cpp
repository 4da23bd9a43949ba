/*
 * Implements the prelude's fetch native. It checks the arguments, builds a URLRequest from the
 * URL, the method, the string header values and a string body, and starts a data task on the
 * host's network session. When the task ends, its outcome becomes a plain value, which is posted
 * to the script queue. There the error callback gets the failure text, or the response callback
 * gets the response dictionary.
 */
#include "platform/ScriptHost/JavaScriptFetch.h"

#include "platform/Foundation/HTTPURLResponse.h"
#include "platform/ScriptHost/ScriptEngineHost.h"
#include "platform/ScriptHost/ScriptObjectAccess.h"
#include "platform/ScriptHost/ScriptString.h"

namespace platform {
namespace {

// What the script's callbacks receive: the response {status, url, headers, body}, or the failure's text.
Value fetchOutcome(const std::optional<Data>& data, const URLResponsePtr& response, const ErrorPtr& error) {
  // With neither an error nor a response, the text is "Network request failed: no response".
  if (error || !response) {
    return "Network request failed: " + (error ? error->localizedDescription() : std::string("no response"));
  }
  // A response that is not HTTP gets status 200 and no headers.
  auto http = std::dynamic_pointer_cast<HTTPURLResponse>(response);
  Dictionary fields;
  if (http) {
    for (const auto& [field, value] : http->allHeaderFields()) fields.set(field, value);
  }
  return Dictionary{{"status", http ? http->statusCode() : 200},
                    {"url", response->url().absoluteString()},
                    {"headers", std::move(fields)},
                    {"body", data ? data->toString() : std::string()}};
}

JSValueRef nativeFetch(JavaScriptEngine& engine, JSContextRef ctx, size_t count, const JSValueRef arguments[],
                       JSValueRef* exception) {
  auto host = engine.host();
  // Refusals are answered as strings, not thrown.
  if (!host) return makeString(ctx, "the script host is gone");
  // Arguments 4 and 5 must be functions.
  if (count < 6 || !asFunction(ctx, arguments[4]) || !asFunction(ctx, arguments[5])) {
    return makeString(ctx, "fetch needs its callbacks");
  }
  std::string text = textOf(ctx, arguments[0]);
  auto url = URL::fromString(text);
  // A string that does not parse, or one without a scheme such as "/items", answers "Invalid URL:
  // /items".
  if (!url || url->scheme().empty()) return makeString(ctx, "Invalid URL: " + text);
  URLRequest request(*url);
  request.setHTTPMethod(textOf(ctx, arguments[1]));
  auto headers = engine.argumentValue(ctx, arguments[2], "fetch headers", exception);
  // argumentValue has set a TypeError in exception, so the script sees a throw.
  if (!headers) return nullptr;
  if (headers->isDictionary()) {
    for (const auto& [field, value] : headers->asDictionary()) {
      // Header values that are not strings are skipped, as are headers that are not a dictionary.
      if (value.isString()) request.setValue(value.asString(), field);
    }
  }
  // Only a string body is sent.
  if (JSValueIsString(ctx, arguments[3])) request.setHTTPBody(Data::fromString(textOf(ctx, arguments[3])));
  auto task = host->networkSession()->dataTaskWithRequest(
      std::move(request), [onResponse = engine.retain(arguments[4]), onError = engine.retain(arguments[5]),
                           weakEngine = engine.weak_from_this(), queue = engine.queue()](
                              std::optional<Data> data, URLResponsePtr response, ErrorPtr error) {
        // Computed before argument is built, since both come from the same outcome.
        bool failed = error || !response;
        Value argument = fetchOutcome(data, response, error);
        queue->async([onResponse, onError, weakEngine, failed, argument = std::move(argument)] {
          auto alive = weakEngine.lock();
          // After invalidate, or once the engine is gone, neither callback runs.
          if (!alive || !alive->usable()) return;
          alive->call(failed ? onError->object() : onResponse->object(),
                      {alive->values().toScript(alive->context(), argument)});
        });
      });
  task->resume();
  // Undefined tells the prelude the request was started.
  return nullptr;
}

}  // namespace

std::span<const JavaScriptNativeEntry> javaScriptFetchNatives() {
  // Static, so the span stays valid after return.
  static const JavaScriptNativeEntry kNatives[] = {{"fetch", nativeFetch}};
  return kNatives;
}

}  // namespace platform
