/*
 * Decodes terminal input. An ESC followed by '[' or 'O' is matched against a fixed table of arrow
 * and page sequences, and every other byte is mapped alone by keyOfByte. Each key carries its
 * characters, its characters without modifiers, its modifier flags and its HID usage.
 */
#include "platform/UIKit/TerminalKeyDecoder.h"

#include <cctype>
#include <string>

namespace platform {
namespace {

struct Sequence {
  std::string_view bytes;
  const char* characters;
  UIKeyboardHIDUsage code;
};

// The ESC [ and ESC O forms give the same arrow. A match is by prefix, and the first entry the
// input begins with wins.
constexpr Sequence kSequences[] = {
    {"\x1b[A", UIKeyInputUpArrow, UIKeyboardHIDUsage::keyboardUpArrow},
    {"\x1b[B", UIKeyInputDownArrow, UIKeyboardHIDUsage::keyboardDownArrow},
    {"\x1b[C", UIKeyInputRightArrow, UIKeyboardHIDUsage::keyboardRightArrow},
    {"\x1b[D", UIKeyInputLeftArrow, UIKeyboardHIDUsage::keyboardLeftArrow},
    {"\x1bOA", UIKeyInputUpArrow, UIKeyboardHIDUsage::keyboardUpArrow},
    {"\x1bOB", UIKeyInputDownArrow, UIKeyboardHIDUsage::keyboardDownArrow},
    {"\x1bOC", UIKeyInputRightArrow, UIKeyboardHIDUsage::keyboardRightArrow},
    {"\x1bOD", UIKeyInputLeftArrow, UIKeyboardHIDUsage::keyboardLeftArrow},
    {"\x1b[5~", UIKeyInputPageUp, UIKeyboardHIDUsage::keyboardPageUp},
    {"\x1b[6~", UIKeyInputPageDown, UIKeyboardHIDUsage::keyboardPageDown},
};

UIKeyPtr key(std::string characters, std::string plain, int64_t modifiers, UIKeyboardHIDUsage code) {
  return std::make_shared<UIKey>(std::move(characters), std::move(plain), modifiers, code);
}

// Relies on keyboardA through keyboardZ being consecutive: 'c' gives keyboardA plus 2.
UIKeyboardHIDUsage letterCode(char lower) {
  return static_cast<UIKeyboardHIDUsage>(static_cast<int64_t>(UIKeyboardHIDUsage::keyboardA) + (lower - 'a'));
}

// '0' is handled apart because the offset counts from keyboard1; '5' gives keyboard1 plus 4.
UIKeyboardHIDUsage digitCode(char digit) {
  if (digit == '0') return UIKeyboardHIDUsage::keyboard0;
  return static_cast<UIKeyboardHIDUsage>(static_cast<int64_t>(UIKeyboardHIDUsage::keyboard1) + (digit - '1'));
}

// The key of one byte that starts no escape sequence; none for a byte of no key.
UIKeyPtr keyOfByte(unsigned char byte) {
  switch (byte) {
    case '\r':
    case '\n':
      return key("\r", "\r", 0, UIKeyboardHIDUsage::keyboardReturnOrEnter);
    case '\t':
      return key("\t", "\t", 0, UIKeyboardHIDUsage::keyboardTab);
    case 0x1b:
      return key(UIKeyInputEscape, UIKeyInputEscape, 0, UIKeyboardHIDUsage::keyboardEscape);
    case 0x7f:
    case 0x08:
      return key("\b", "\b", 0, UIKeyboardHIDUsage::keyboardDeleteOrBackspace);
    case ' ':
      return key(" ", " ", 0, UIKeyboardHIDUsage::keyboardSpacebar);
    default:
      break;
  }
  // Bytes 1 to 26 are Control with a letter. Byte 3 gives the characters "\x03", the plain "c" and
  // the Control flag. Tab, line feed, return and backspace never get here, because the switch
  // takes them first.
  if (byte >= 1 && byte <= 26) {
    std::string letter(1, static_cast<char>('a' + byte - 1));
    return key(std::string(1, static_cast<char>(byte)), letter, UIKeyModifierControl, letterCode(letter[0]));
  }
  if (std::islower(byte)) return key(std::string(1, byte), std::string(1, byte), 0, letterCode(byte));
  if (std::isupper(byte)) {
    char lower = static_cast<char>(std::tolower(byte));
    return key(std::string(1, byte), std::string(1, lower), UIKeyModifierShift, letterCode(lower));
  }
  if (std::isdigit(byte)) return key(std::string(1, byte), std::string(1, byte), 0, digitCode(byte));
  if (std::isprint(byte)) return key(std::string(1, byte), std::string(1, byte), 0, UIKeyboardHIDUsage::keyboardUnknown);
  return nullptr;
}

}  // namespace

std::vector<UIKeyPtr> TerminalKeyDecoder::decode(std::string_view bytes) {
  std::vector<UIKeyPtr> keys;
  while (!bytes.empty()) {
    // Needs two bytes, so a lone ESC, or an ESC ending the read, falls through to keyOfByte as the
    // Escape key.
    if (bytes.size() > 1 && bytes[0] == '\x1b' && (bytes[1] == '[' || bytes[1] == 'O')) {
      size_t length = 0;
      for (const Sequence& sequence : kSequences) {
        if (bytes.starts_with(sequence.bytes)) {
          keys.push_back(key(sequence.characters, sequence.characters, 0, sequence.code));
          length = sequence.bytes.size();
          break;
        }
      }
      if (length == 0) {
        // An unknown sequence: skip to its final byte (a letter or '~').
        length = 2;
        // The scan starts after ESC and its introducer. For ESC [ 1 ; 5 A it stops at 'A' (index
        // 5) and drops six bytes. A sequence cut off by the end of the read drops the rest of the
        // read.
        while (length < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[length])) &&
               bytes[length] != '~') {
          ++length;
        }
        length = std::min(length + 1, bytes.size());
      }
      bytes.remove_prefix(length);
      continue;
    }
    // A CR LF pair counts as one Return: the CR is dropped, and the LF, which maps to Return,
    // gives the key.
    if (bytes[0] == '\r' && bytes.size() > 1 && bytes[1] == '\n') bytes.remove_prefix(1);
    // Bytes with no key, such as 28 to 31 or any above 127, give null and are skipped.
    if (auto next = keyOfByte(static_cast<unsigned char>(bytes[0]))) keys.push_back(std::move(next));
    bytes.remove_prefix(1);
  }
  return keys;
}

}  // namespace platform
