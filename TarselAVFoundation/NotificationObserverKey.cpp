/*
 * Gives notification registration keys value equality and a matching hash; the sender object may
 * be null.
 */
#include "TarselAVFoundation/NotificationObserverKey.h"

#include "platform/Foundation/Hasher.h"

namespace tarsel {

bool NotificationObserverKey::operator==(const NotificationObserverKey& other) const {
  // Two null objects match; a null object and a non-null one never do.
  bool sameObject = object ? other.object && object->isEqual(*other.object) : !other.object;
  return source->isEqual(*other.source) && observer->isEqual(*other.observer) && name == other.name && sameObject;
}

size_t NotificationObserverKey::hash() const {
  platform::Hasher hasher;
  hasher.combine(source->hash());
  hasher.combine(observer->hash());
  hasher.combine(name);
  // The 1/0 marker separates a key with an object from one without before the object's own hash is
  // added.
  if (object) {
    hasher.combine(1);
    hasher.combine(object->hash());
  } else {
    hasher.combine(0);
  }
  return hasher.finalize();
}

}  // namespace tarsel
