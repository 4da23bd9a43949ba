#pragma once

#include <string_view>
#include <vector>

#include "platform/UIKit/UIKey.h"

namespace platform {

// Turns the bytes a terminal sends for key strokes into hardware keys: printable ASCII, Return, Tab,
// Escape, the arrows and page keys (VT100 sequences), and Control with a letter.
class TerminalKeyDecoder {
 public:
  // The keys of one read; an escape sequence this decoder does not know, or a byte of no key, is skipped.
  static std::vector<UIKeyPtr> decode(std::string_view bytes);
};

}  // namespace platform
