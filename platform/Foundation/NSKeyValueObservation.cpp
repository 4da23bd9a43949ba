/*
 * A token for one block registration that holds the table weakly and removes its id on invalidate
 * or destruction; once the table is gone, or after a first removal, it does nothing.
 */
#include "platform/Foundation/NSKeyValueObservation.h"

#include "platform/Foundation/KeyValueObserverTable.h"

namespace platform {

NSKeyValueObservation::NSKeyValueObservation(std::weak_ptr<KeyValueObserverTable> table, uint64_t id)
    : table_(std::move(table)), id_(id) {}

NSKeyValueObservation::~NSKeyValueObservation() { invalidate(); }

void NSKeyValueObservation::invalidate() {
  if (auto table = table_.lock()) table->removeBlock(id_);
}

}  // namespace platform
