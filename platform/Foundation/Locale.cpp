#include "platform/Foundation/Locale.h"

#include <mutex>

namespace platform {
namespace {

struct CurrentLocale {
  std::mutex mutex;  // guards identifier, read and set from any thread
  std::string identifier = "en_US";
};

// Never destroyed: pool threads may still read the locale while the process exits.
CurrentLocale& currentLocale() {
  static auto* instance = new CurrentLocale;
  return *instance;
}

}  // namespace

std::string Locale::currentIdentifier() {
  std::lock_guard lock(currentLocale().mutex);
  return currentLocale().identifier;
}

void Locale::setCurrentIdentifier(std::string identifier) {
  std::lock_guard lock(currentLocale().mutex);
  currentLocale().identifier = std::move(identifier);
}

}  // namespace platform
