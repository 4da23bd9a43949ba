#pragma once

#include <string>
#include <vector>

#include "platform/Foundation/Error.h"
#include "platform/Foundation/JSONFile.h"
#include "platform/StoreKit/SKPaymentTransaction.h"

namespace platform {

// The payment queue's unfinished transactions in a JSON file (mode 0600: it holds user names), so
// that they outlive the process. Not thread-safe: its queue serialises the calls.
class SKPaymentQueueJournal {
 public:
  explicit SKPaymentQueueJournal(std::string path) : file_(std::move(path), "SKPaymentQueue") {}

  const std::string& path() const { return file_.path(); }
  // The transactions in the file; none when it does not exist. A file that cannot be read or
  // understood is logged and renamed aside, and the queue starts empty.
  std::vector<SKPaymentTransaction> read() const;
  // Replaces the file atomically; a failure is logged and answered.
  ErrorPtr write(const std::vector<SKPaymentTransaction>& transactions) const;

 private:
  JSONFile file_;
};

}  // namespace platform
