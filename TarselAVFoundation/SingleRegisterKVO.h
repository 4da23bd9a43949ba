#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "TarselAVFoundation/NSObjectObserverKey.h"
#include "TarselAVFoundation/NotificationObserverKey.h"
#include "platform/Foundation/KeyValueObserving.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NotificationCenter.h"

namespace tarsel {

// Records the observations a player set up so that each is removed exactly once: the platform is
// never asked to remove one it does not hold. Every add registers with the platform, also when the
// same registration is already recorded. Keys hold their objects strongly until removed.
class SingleRegisterKVO {
 public:
  // Removes every recorded registration: key-value ones first, then notification ones.
  void removeAll();

  void addObserver(const platform::NSObjectPtr& source, const platform::NSObjectPtr& observer,
                   const std::string& keyPath, platform::NSKeyValueObservingOptions options, void* context);
  // Does nothing unless the registration is recorded.
  void removeObserver(const platform::NSObjectPtr& source, const platform::NSObjectPtr& observer,
                      const std::string& keyPath);

  void addObserver(const std::shared_ptr<platform::NotificationCenter>& center, const platform::NSObjectPtr& observer,
                   platform::NotificationCenter::Handler selector, const std::string& name,
                   const platform::NSObjectPtr& object);
  // Does nothing unless the registration is recorded.
  void removeObserver(const std::shared_ptr<platform::NotificationCenter>& center,
                      const platform::NSObjectPtr& observer, const std::string& name,
                      const platform::NSObjectPtr& object);

 private:
  void remove(const NSObjectObserverKey& key);
  void remove(const NotificationObserverKey& key);

  // No lock: confined to the one Video that owns it, on the threads where it sets up and tears down its player.
  std::unordered_map<NSObjectObserverKey, bool> _nsObjectLookup;
  std::unordered_map<NotificationObserverKey, bool> _notificationLookup;
};

}  // namespace tarsel
