#pragma once

#include <optional>
#include <string>

#include "platform/Foundation/Error.h"

namespace tarsel {

// One status change of a download.
struct DownloadStatusData {
  std::string manifestUri;
  std::optional<std::string> newStatus;
  std::optional<std::string> oldStatus;  // absent for a new download
  platform::ErrorPtr error;              // null unless an error caused the change

  template <class Visit>
  void visitFields(Visit&& visit) const {
    visit("manifestUri", manifestUri);
    visit("newStatus", newStatus);
    visit("oldStatus", oldStatus);
    visit("error", error);
  }

  bool operator==(const DownloadStatusData& other) const = default;
};

}  // namespace tarsel
