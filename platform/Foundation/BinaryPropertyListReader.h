#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Foundation/PropertyListNesting.h"
#include "platform/Foundation/Result.h"
#include "platform/Foundation/Value.h"

namespace platform {

// Decodes the binary property-list format ("bplist00") straight into values, with no tree in between
// and every container sized before it is filled. The bytes may come from anywhere: offsets, counts and
// references are checked against them, a container that refers to itself or to a container around it
// is refused, and how deep containers nest and how much reading shared objects makes are bounded.
class BinaryPropertyListReader {
 public:
  // Why bytes were refused: malformed, tooDeep or tooManyValues, never readable.
  using Failure = PropertyListNesting::Verdict;

  // A list may make this many values, or as many as it has bytes, whichever is more: shared objects
  // are read again at every reference, so a small list could otherwise make more than memory holds.
  static constexpr size_t kMinValueBudget = size_t{1} << 20;
  // Likewise for the bytes of the strings and data it makes, or 64 times its own size.
  static constexpr size_t kMinTextBudget = size_t{1} << 26;

  static bool isBinary(std::string_view bytes);
  // The top object of a binary list whose containers nest at most maxDepth deep.
  static Result<Value, Failure> read(std::string_view bytes, size_t maxDepth);

 private:
  // What the trailer announces, checked to lie inside the bytes.
  struct Layout {
    unsigned offsetWidth = 0;
    unsigned referenceWidth = 0;
    uint64_t objectCount = 0;
    uint64_t topObject = 0;
    size_t offsetTable = 0;  // objects lie between the magic and here
  };
  static Result<Layout, Failure> layoutOf(std::string_view bytes);

  // An object's marker split in its type (the high half, as a marker with a low half of 0) and its size
  // or count (the low half), and where what it holds begins.
  struct Header {
    uint8_t type = 0;
    uint8_t size = 0;
    size_t contents = 0;
  };

  BinaryPropertyListReader(std::string_view bytes, const Layout& layout, size_t maxDepth);

  // Each read puts what it reads into `into`, a null value until then, so that no value is moved on
  // its way up.
  Result<void, Failure> readObject(uint64_t object, size_t depth, Value& into);
  Result<Header, Failure> headerOf(uint64_t object) const;
  // The count of a string, data or container (in the marker, or an integer after it); contents moves
  // past that integer. Refused when count units of unitSize bytes would not fit before the offset table.
  Result<uint64_t, Failure> countOf(Header& header, size_t unitSize) const;
  Result<void, Failure> readArray(Header header, size_t depth, Value& into);
  Result<void, Failure> readDictionary(Header header, size_t depth, Value& into);
  // A dictionary key: text without NUL.
  Result<void, Failure> readKey(uint64_t object, std::string& key);
  // ASCII or UTF-16 text as UTF-8, whole.
  Result<void, Failure> readText(Header header, std::string& text);
  Result<void, Failure> readAsciiString(Header header, Value& into);
  Result<void, Failure> readData(Header header, Value& into);
  // An integer or UID of width bytes at contents: the low 64 bits, big-endian.
  Result<uint64_t, Failure> readUnsigned(size_t contents, size_t width) const;
  Result<void, Failure> readReal(const Header& header, Value& into) const;
  Result<void, Failure> readDate(const Header& header, Value& into) const;
  uint64_t referenceAt(size_t contents, uint64_t index) const;

  // Counts what reading makes against the budgets: values, and bytes of strings and data.
  Result<void, Failure> spendValues(uint64_t count);
  Result<void, Failure> spendText(uint64_t bytes);

  std::string_view bytes_;
  Layout layout_;
  size_t maxDepth_;
  std::vector<bool> isOpen_;  // per object: a container being read, on the way down to here
  uint64_t valuesLeft_;
  uint64_t textLeft_;
};

}  // namespace platform
