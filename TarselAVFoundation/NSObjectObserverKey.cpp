/*
 * Gives registration keys value equality and a matching hash, so unordered containers can hold
 * them.
 */
#include "TarselAVFoundation/NSObjectObserverKey.h"

#include "platform/Foundation/Hasher.h"

namespace tarsel {

bool NSObjectObserverKey::operator==(const NSObjectObserverKey& other) const {
  return source->isEqual(*other.source) && observer->isEqual(*other.observer) && forKeyPath == other.forKeyPath;
}

// Hashes the same three fields that operator== compares, so keys that compare equal hash alike.
size_t NSObjectObserverKey::hash() const {
  platform::Hasher hasher;
  hasher.combine(source->hash());
  hasher.combine(observer->hash());
  hasher.combine(forKeyPath);
  return hasher.finalize();
}

}  // namespace tarsel
