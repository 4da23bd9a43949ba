/*
 * Keeps one process-wide IOSStorage behind a mutex, made on first use and droppable for tests, and
 * reads strings from the user defaults that instance captured when it was made.
 */
#include "Veltaro/IOSStorage.h"

#include <mutex>

namespace veltaro {
namespace {

struct SharedStorage {
  std::mutex mutex;  // guards storage, used from the main thread and module queues
  std::shared_ptr<IOSStorage> storage;
};

SharedStorage& sharedStorage() {
  static auto* instance = new SharedStorage;
  return *instance;
}

}  // namespace

std::shared_ptr<IOSStorage> IOSStorage::shared() {
  std::lock_guard lock(sharedStorage().mutex);
  // Made under the lock, so callers that race on first use all get the same instance.
  if (!sharedStorage().storage) sharedStorage().storage = std::make_shared<IOSStorage>();
  return sharedStorage().storage;
}

void IOSStorage::resetShared() {
  std::lock_guard lock(sharedStorage().mutex);
  // Callers already holding the old instance keep it; the next shared() call makes a new one.
  sharedStorage().storage.reset();
}

IOSStorage::IOSStorage() : defaults_(platform::UserDefaults::standard()) {}

std::optional<std::string> IOSStorage::getString(const std::string& key) const {
  auto value = defaults_->string(key);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

}  // namespace veltaro
