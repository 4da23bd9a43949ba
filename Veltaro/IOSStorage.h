#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/UserDefaults.h"

namespace veltaro {

// The app's small wrapper of the standard user defaults.
class IOSStorage : public platform::NSObject {
 public:
  // The process-wide instance, made on first use with the standard defaults of that moment.
  static std::shared_ptr<IOSStorage> shared();
  // Forgets the process-wide instance, as a new process would start without it; for relaunch tests.
  static void resetShared();

  IOSStorage();

  // The string under key; none when the key is missing, holds no string, or holds the empty string.
  std::optional<std::string> getString(const std::string& key) const;
  const std::shared_ptr<platform::UserDefaults>& defaults() const { return defaults_; }

 private:
  const std::shared_ptr<platform::UserDefaults> defaults_;
};

}  // namespace veltaro
