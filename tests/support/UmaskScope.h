#pragma once

#include <sys/stat.h>

namespace test_support {

// The process's file-mode creation mask set to mask while it lives; the earlier mask afterwards.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskScope() { ::umask(previous_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;

 private:
  mode_t previous_;
};

}  // namespace test_support
