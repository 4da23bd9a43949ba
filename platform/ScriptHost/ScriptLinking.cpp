/*
 * Hands the URLs that open the app to the script as "url" events by way of a notification. The
 * static forwarders post the URL's text under a notification name private to this file. While the
 * script listens, the module observes that notification and sends each one's userInfo as the event
 * body. getInitialURL reads the launch options through the host instead, so a launch URL is asked
 * for, not sent.
 */
#include "platform/ScriptHost/ScriptLinking.h"

#include "platform/Foundation/NotificationCenter.h"
#include "platform/ScriptHost/ScriptEventTable.h"
#include "platform/ScriptHost/ScriptHost.h"
#include "platform/ScriptHost/ScriptModuleRegistry.h"
#include "platform/UIKit/UIApplication.h"

namespace platform {
namespace {

constexpr char kOpenURLNotification[] = "ScriptLinkingOpenURL";
constexpr char kURLEvent[] = "url";

// The opened URLs reach the script through the notification observed while it listens.
const ScriptEventTable<>& eventTable() {
  static const auto* table = new ScriptEventTable<>{{kURLEvent}};
  return *table;
}

void postURL(const URL& url) {
  NotificationCenter::defaultCenter()->post(kOpenURLNotification, nullptr, {{"url", url.absoluteString()}});
}

}  // namespace

SCRIPT_REGISTER_MODULE(ScriptLinking);

std::vector<ScriptMethodDescriptor> ScriptLinking::scriptMethods() {
  return {exportScriptMethod("getInitialURL:rejecter:", &ScriptLinking::getInitialURL)};
}

bool ScriptLinking::forwardOpenURL(UIApplication&, const URL& url, const Dictionary&) {
  postURL(url);
  return true;
}

bool ScriptLinking::forwardUserActivity(UIApplication&, const NSUserActivityPtr& activity,
                                        UIApplicationDelegate::RestorationHandler) {
  // A missing activity or one without a web page URL answers false and posts nothing.
  if (!activity || !activity->webpageURL()) return false;
  postURL(*activity->webpageURL());
  return true;
}

std::vector<std::string> ScriptLinking::supportedEventNames() const { return eventTable().names(); }

void ScriptLinking::getInitialURL(PromiseResolver resolve, PromiseRejecter) {
  auto host = scriptHost();
  // With no host or no launch options, the lookup below finds nothing and the promise resolves
  // null.
  auto options = host ? host->launchOptions() : std::nullopt;
  const Value* url = options ? options->find(UIApplicationLaunchOptionsURLKey) : nullptr;
  // Only a string is answered; a value of any other type under the key resolves null, as a missing
  // key does.
  resolve(url && url->isString() ? *url : Value());
}

void ScriptLinking::startObservingEvents() {
  // The observer holds the module weakly, so the notification center does not keep it alive; a
  // notification that arrives after it is gone sends nothing.
  std::weak_ptr<ScriptLinking> weak = std::static_pointer_cast<ScriptLinking>(shared_from_this());
  NotificationCenter::defaultCenter()->addObserver(
      shared_from_this(),
      [weak](const Notification& notification) {
        if (auto self = weak.lock()) self->sendScriptEvent(kURLEvent, Value(notification.userInfo));
      },
      kOpenURLNotification, nullptr);
}

void ScriptLinking::stopObservingEvents() {
  // Removes the observation that startObservingEvents registered under the same observer and name.
  NotificationCenter::defaultCenter()->removeObserver(shared_from_this(), kOpenURLNotification, nullptr);
}

}  // namespace platform
