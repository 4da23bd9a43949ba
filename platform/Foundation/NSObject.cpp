/*
 * Gives each object its own observer table, shares that table weakly with the tokens it hands out,
 * and forwards observation calls to it. observe, addObserver and both change notices first take a
 * strong reference to this object, so the object outlives the table's work; removeObserver passes
 * straight through.
 */
#include "platform/Foundation/NSObject.h"

#include "platform/Foundation/KeyValueObserverTable.h"

namespace platform {

NSObject::NSObject() : keyValueObservers_(std::make_shared<KeyValueObserverTable>()) {}

NSObject::NSObject(const NSObject& other)
    : std::enable_shared_from_this<NSObject>(other), keyValueObservers_(std::make_shared<KeyValueObserverTable>()) {}

NSObject& NSObject::operator=(const NSObject& other) { return *this; }

NSObject::~NSObject() = default;

std::unique_ptr<NSKeyValueObservation> NSObject::observe(const std::string& keyPath, NSKeyValueObservingOptions options,
                                                         NSKeyValueObservingBlock block) {
  // weak_from_this is empty when no shared_ptr owns this object, for example on the stack; lock
  // then yields null and the call goes on without holding it.
  auto keepAlive = weak_from_this().lock();
  uint64_t id = keyValueObservers_->addBlock(*this, keyPath, options, std::move(block));
  // The table converts to the token's weak reference, so the token keeps neither the table nor
  // this object alive.
  return std::make_unique<NSKeyValueObservation>(keyValueObservers_, id);
}

void NSObject::addObserver(const NSObjectPtr& observer, const std::string& keyPath, NSKeyValueObservingOptions options,
                           void* context) {
  auto keepAlive = weak_from_this().lock();
  keyValueObservers_->addObserver(*this, observer, keyPath, options, context);
}

void NSObject::removeObserver(const NSObjectPtr& observer, const std::string& keyPath) {
  keyValueObservers_->removeObserver(observer, keyPath);
}

void NSObject::willChangeValue(const std::string& key) {
  // An observer may drop the last reference to this object while it is told.
  auto keepAlive = weak_from_this().lock();
  keyValueObservers_->willChange(*this, key);
}

void NSObject::didChangeValue(const std::string& key) {
  auto keepAlive = weak_from_this().lock();
  keyValueObservers_->didChange(*this, key);
}

}  // namespace platform
