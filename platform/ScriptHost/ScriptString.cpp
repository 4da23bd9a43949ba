/*
 * Converts between UTF-8 text and engine strings. ASCII goes straight to the engine's UTF-8
 * constructor; other text is decoded here into UTF-16 units, with malformed bytes replaced by
 * U+FFFD. Reading back passes the engine's UTF-16 units to utf8OfUtf16. makeString and textOf
 * apply these to script values.
 */
#include "platform/ScriptHost/ScriptString.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/Foundation/Utf16Text.h"

namespace platform {
namespace {

// The UTF-16 of UTF-8 text; a malformed sequence becomes U+FFFD.
std::vector<JSChar> utf16(std::string_view text) {
  std::vector<JSChar> units;
  units.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<unsigned char>(text[i]);
    uint32_t code = 0xFFFD;
    // The lead byte gives the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4;
    // a continuation byte or 0xF8 and above gives 0.
    size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 1) {
      code = byte;
    } else if (length > 1 && i + length <= text.size()) {
      // The mask keeps the lead byte's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
      code = byte & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
          code = 0xFFFD;
          // Stops before the bad byte, so it starts the next sequence instead of being swallowed.
          length = k;
          break;
        }
        code = (code << 6) | (next & 0x3F);
      }
    } else {
      // A stray lead or continuation byte, or a sequence cut off by the end of the text, consumes
      // one byte as U+FFFD.
      length = 1;
    }
    // A 4-byte lead of 0xF5 to 0xF7 can decode past 0x10FFFF, and 3-byte sequences can encode
    // surrogates; both become U+FFFD.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code >= 0x10000) {
      code -= 0x10000;
      // For example, U+1F600 minus 0x10000 is 0xF600, which gives the pair 0xD83D, 0xDE00.
      units.push_back(static_cast<JSChar>(0xD800 + (code >> 10)));
      units.push_back(static_cast<JSChar>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<JSChar>(code));
    }
    i += length;
  }
  return units;
}

// The UTF-8 of an engine string; a lone surrogate becomes U+FFFD.
std::string utf8(JSStringRef string) {
  const JSChar* units = JSStringGetCharactersPtr(string);
  size_t count = JSStringGetLength(string);
  return utf8OfUtf16(count, [units](size_t i) { return units[i]; });
}

}  // namespace

ScriptString::ScriptString(std::string_view text) {
  // Plain ASCII is kept as one byte a character by the engine, which reads a large script faster so.
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return c > 0; });
  if (ascii) {
    // The copy adds the terminator that a string_view lacks.
    string_ = JSStringCreateWithUTF8CString(std::string(text).c_str());
    return;
  }
  auto units = utf16(text);
  string_ = JSStringCreateWithCharacters(units.data(), units.size());
}

std::string ScriptString::text() const { return string_ ? utf8(string_) : std::string(); }

JSValueRef makeString(JSContextRef ctx, std::string_view text) {
  ScriptString string(text);
  return JSValueMakeString(ctx, string.get());
}

std::string textOf(JSContextRef ctx, JSValueRef value) {
  JSValueRef exception = nullptr;
  JSStringRef string = JSValueToStringCopy(ctx, value, &exception);
  // When String(value) throws, no string is returned.
  if (!string) return {};
  // adopt takes ownership, so the copied string is released after reading.
  return ScriptString::adopt(string).text();
}

}  // namespace platform
