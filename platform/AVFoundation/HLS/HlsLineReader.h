#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/AVFoundation/HLS/HlsLine.h"
#include "platform/AVFoundation/HLS/HlsParseError.h"
#include "platform/Foundation/Result.h"

namespace platform {

// Walks a playlist's tag and URI lines after checking its #EXTM3U header; skips blank lines and
// comments, and stops at the first line it cannot accept.
class HlsLineReader {
 public:
  // Longer lines are refused so that hostile input cannot make one line cost without bound.
  static constexpr size_t kMaxLineLength = 32 * 1024;

  explicit HlsLineReader(std::string_view text);

  // The next tag or URI line, valid until the next call (its views into the text stay valid as
  // long as the text); null at the end of the text or after an error.
  const HlsLine* next();
  // Fails with the error that stopped the reader, if any.
  const Result<void, HlsParseError>& status() const { return status_; }

 private:
  bool readHeader();
  std::optional<std::string_view> nextPhysicalLine();
  bool fail(HlsParseErrorCode code, std::string message);

  HlsLine line_;  // what next() answers: filled in place, as copying it out would cost more than reading it
  std::string_view remaining_;
  size_t lineNumber_ = 0;
  bool headerRead_ = false;
  Result<void, HlsParseError> status_;
};

}  // namespace platform
