#pragma once

#include <cstdint>
#include <string>

namespace tarsel {

// One progress report of a download; byte counts are passed on as the download task gives them.
struct DownloadProgressData {
  std::string manifestUri;
  double progress = 0;
  int64_t bytesExpected = 0;
  int64_t bytesDownloaded = 0;
  int retries = 0;

  template <class Visit>
  void visitFields(Visit&& visit) const {
    visit("manifestUri", manifestUri);
    visit("progress", progress);
    visit("bytesExpected", bytesExpected);
    visit("bytesDownloaded", bytesDownloaded);
    visit("retries", retries);
  }

  bool operator==(const DownloadProgressData& other) const = default;
};

}  // namespace tarsel
