/*
 * Records each key-value and notification observer it registers in two lookup maps. Removals reach
 * the source only for registrations still recorded, so repeated or unmatched removals do nothing.
 * removeAll walks copies of both maps because remove erases entries as it goes.
 */
#include "TarselAVFoundation/SingleRegisterKVO.h"

namespace tarsel {

void SingleRegisterKVO::removeAll() {
  // Copied because remove erases from _nsObjectLookup, and erasing while iterating the map itself
  // would invalidate the iterator.
  auto nsObjectKeys = _nsObjectLookup;
  for (const auto& [key, recorded] : nsObjectKeys) {
    // Once the map is empty, no recorded key is left to remove, so the remaining copied keys are
    // skipped.
    if (_nsObjectLookup.empty()) continue;
    remove(key);
  }
  auto notificationKeys = _notificationLookup;
  for (const auto& [key, recorded] : notificationKeys) {
    if (_notificationLookup.empty()) continue;
    remove(key);
  }
}

void SingleRegisterKVO::addObserver(const platform::NSObjectPtr& source, const platform::NSObjectPtr& observer,
                                    const std::string& keyPath, platform::NSKeyValueObservingOptions options,
                                    void* context) {
  // Keeps one entry per source, observer and key path; a repeated add still leaves a single entry.
  _nsObjectLookup[NSObjectObserverKey{source, observer, keyPath}] = true;
  source->addObserver(observer, keyPath, options, context);
}

void SingleRegisterKVO::removeObserver(const platform::NSObjectPtr& source, const platform::NSObjectPtr& observer,
                                       const std::string& keyPath) {
  if (_nsObjectLookup.empty()) return;
  remove(NSObjectObserverKey{source, observer, keyPath});
}

void SingleRegisterKVO::addObserver(const std::shared_ptr<platform::NotificationCenter>& center,
                                    const platform::NSObjectPtr& observer,
                                    platform::NotificationCenter::Handler selector, const std::string& name,
                                    const platform::NSObjectPtr& object) {
  _notificationLookup[NotificationObserverKey{center, observer, name, object}] = true;
  center->addObserver(observer, std::move(selector), name, object);
}

void SingleRegisterKVO::removeObserver(const std::shared_ptr<platform::NotificationCenter>& center,
                                       const platform::NSObjectPtr& observer, const std::string& name,
                                       const platform::NSObjectPtr& object) {
  if (_notificationLookup.empty()) return;
  remove(NotificationObserverKey{center, observer, name, object});
}

void SingleRegisterKVO::remove(const NSObjectObserverKey& key) {
  // erase returns 0 for a key that was never recorded or was already removed, which skips the
  // source call. For example, a second removeObserver for the same triple does nothing.
  if (_nsObjectLookup.erase(key) == 0) return;
  key.source->removeObserver(key.observer, key.forKeyPath);
}

void SingleRegisterKVO::remove(const NotificationObserverKey& key) {
  if (_notificationLookup.erase(key) == 0) return;
  key.source->removeObserver(key.observer, key.name, key.object);
}

}  // namespace tarsel
