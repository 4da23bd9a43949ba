/*
 * Saves the current profile, installs a default profile altered by change (a null change leaves
 * the defaults) and reinstalls the saved one on destruction.
 */
#include "tests/support/DeviceProfileScope.h"

namespace test_support {

DeviceProfileScope::DeviceProfileScope(const std::function<void(platform::DeviceProfile&)>& change)
    : previous_(platform::DeviceProfile::current()) {
  platform::DeviceProfile profile;
  if (change) change(profile);
  platform::DeviceProfile::install(profile);
}

DeviceProfileScope::~DeviceProfileScope() { platform::DeviceProfile::install(previous_); }

}  // namespace test_support
