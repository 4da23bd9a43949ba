/*
 * Parses a binary property list into a Value. layoutOf checks the trailer and offset table, then
 * readObject walks from the top object through the offset entries, recursing into containers.
 * Every read is bounded by the start of the offset table. Budgets scaled by input size cap how
 * many values and text bytes one input can produce. isOpen_ turns a reference cycle into a
 * failure.
 */
#include "platform/Foundation/BinaryPropertyListReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/Foundation/BinaryPropertyListFormat.h"
#include "platform/Foundation/Date.h"
#include "platform/Foundation/Utf16Text.h"

namespace platform {
namespace {

using namespace binary_property_list;
using Failure = BinaryPropertyListReader::Failure;

// Reads the bytes most significant first: bytes 01 02 with width 2 give 0x0102 = 258.
uint64_t bigEndian(const char* at, size_t width) {
  uint64_t number = 0;
  for (size_t i = 0; i < width; ++i) number = (number << 8) | static_cast<uint8_t>(at[i]);
  return number;
}

}  // namespace

bool BinaryPropertyListReader::isBinary(std::string_view bytes) { return bytes.starts_with(kMagic); }

Result<Value, Failure> BinaryPropertyListReader::read(std::string_view bytes, size_t maxDepth) {
  auto layout = layoutOf(bytes);
  RETURN_IF_FAILED(layout);
  BinaryPropertyListReader reader(bytes, *layout, maxDepth);
  Value top;
  RETURN_IF_FAILED(reader.readObject(layout->topObject, 0, top));
  return top;
}

Result<BinaryPropertyListReader::Layout, Failure> BinaryPropertyListReader::layoutOf(std::string_view bytes) {
  // This length check lets the magic and the whole trailer fit without overlapping, so the trailer
  // reads below stay inside bytes.
  if (!isBinary(bytes) || bytes.size() < kMagic.size() + kTrailerSize) return Failure::malformed;
  const char* trailer = bytes.data() + bytes.size() - kTrailerSize;
  Layout layout;
  layout.offsetWidth = static_cast<uint8_t>(trailer[6]);
  layout.referenceWidth = static_cast<uint8_t>(trailer[7]);
  layout.objectCount = bigEndian(trailer + 8, 8);
  layout.topObject = bigEndian(trailer + 16, 8);
  const uint64_t offsetTable = bigEndian(trailer + 24, 8);
  const size_t trailerStart = bytes.size() - kTrailerSize;
  // The last test divides so that a huge objectCount cannot overflow. For example, with the table
  // at 100, the trailer at 140 and 2-byte offsets, at most 20 objects fit.
  if (layout.offsetWidth < 1 || layout.offsetWidth > 8 || layout.referenceWidth < 1 || layout.referenceWidth > 8 ||
      layout.objectCount == 0 || layout.topObject >= layout.objectCount || offsetTable < kMagic.size() ||
      offsetTable > trailerStart || (trailerStart - offsetTable) / layout.offsetWidth < layout.objectCount) {
    return Failure::malformed;
  }
  layout.offsetTable = static_cast<size_t>(offsetTable);
  return layout;
}

BinaryPropertyListReader::BinaryPropertyListReader(std::string_view bytes, const Layout& layout, size_t maxDepth)
    : bytes_(bytes),
      layout_(layout),
      maxDepth_(maxDepth),
      isOpen_(layout.objectCount, false),
      valuesLeft_(std::max<uint64_t>(kMinValueBudget, bytes.size()) - 1),  // the top object is one
      textLeft_(std::max<uint64_t>(kMinTextBudget, 64 * uint64_t{bytes.size()})) {}

Result<void, Failure> BinaryPropertyListReader::readObject(uint64_t object, size_t depth, Value& into) {
  auto header = headerOf(object);
  RETURN_IF_FAILED(header);
  const uint8_t marker = header->type | header->size;
  if (marker == kFalse || marker == kTrue) {
    into = Value(marker == kTrue);
    return {};
  }
  if (marker == kDate) return readDate(*header, into);
  switch (header->type) {
    case kInteger: {
      // The low half is the base-2 log of the width, so 0 to 4 give 1, 2, 4, 8 or 16 bytes. A
      // 16-byte integer keeps its low 8 bytes, which are then cast to signed.
      if (header->size > 4) return Failure::malformed;  // 1, 2, 4, 8 or 16 bytes
      auto number = readUnsigned(header->contents, size_t{1} << header->size);
      RETURN_IF_FAILED(number);
      into = Value(static_cast<int64_t>(*number));
      return {};
    }
    case kUid: {  // an index of a keyed archive, 32 bits at most
      // A UID's low half is its width minus one, so 0 means one byte.
      auto number = readUnsigned(header->contents, size_t{header->size} + 1);
      RETURN_IF_FAILED(number);
      if (*number > UINT32_MAX) return Failure::malformed;
      into = Value(static_cast<int64_t>(*number));
      return {};
    }
    case kReal: return readReal(*header, into);
    case kData: return readData(*header, into);
    case kAsciiString: return readAsciiString(*header, into);
    case kUtf16String: {
      std::string text;
      RETURN_IF_FAILED(readText(*header, text));
      into = Value(std::move(text));
      return {};
    }
    case kArray:
    case kSet:
    case kDictionary: {
      // isOpen_ marks containers on the current recursion path, so only a cycle fails here. It is
      // cleared after the read, so a container shared by two parents is read twice.
      if (isOpen_[object]) return Failure::malformed;  // it holds itself
      if (depth >= maxDepth_) return Failure::tooDeep;
      isOpen_[object] = true;
      auto read = header->type == kDictionary ? readDictionary(*header, depth + 1, into)
                                              : readArray(*header, depth + 1, into);
      isOpen_[object] = false;
      return read;
    }
    default: return Failure::malformed;  // null, fill, and types we do not read
  }
}

Result<BinaryPropertyListReader::Header, Failure> BinaryPropertyListReader::headerOf(uint64_t object) const {
  if (object >= layout_.objectCount) return Failure::malformed;
  const uint64_t offset =
      bigEndian(bytes_.data() + layout_.offsetTable + object * layout_.offsetWidth, layout_.offsetWidth);
  // The offset must fall after the magic and before the offset table, which keeps bytes_[offset]
  // in range.
  if (offset < kMagic.size() || offset >= layout_.offsetTable) return Failure::malformed;
  const auto marker = static_cast<uint8_t>(bytes_[offset]);
  return Header{static_cast<uint8_t>(marker & 0xF0), static_cast<uint8_t>(marker & 0x0F), static_cast<size_t>(offset) + 1};
}

// header is passed by reference: when the count follows as an integer object, contents moves past
// that integer to the first element.
Result<uint64_t, Failure> BinaryPropertyListReader::countOf(Header& header, size_t unitSize) const {
  uint64_t count = header.size;
  if (header.size == kCountFollows) {
    if (header.contents >= layout_.offsetTable) return Failure::malformed;
    const auto marker = static_cast<uint8_t>(bytes_[header.contents]);
    if ((marker & 0xF0) != kInteger || (marker & 0x0F) > 3) return Failure::malformed;  // 1, 2, 4 or 8 bytes
    const size_t width = size_t{1} << (marker & 0xF);
    auto counted = readUnsigned(header.contents + 1, width);
    RETURN_IF_FAILED(counted);
    count = *counted;
    header.contents += 1 + width;
  }
  // This check proves that count units fit between contents and the offset table, dividing to
  // avoid overflow: 10 bytes left with 2-byte references allow at most 5.
  if (count > (layout_.offsetTable - header.contents) / unitSize) return Failure::malformed;
  return count;
}

Result<void, Failure> BinaryPropertyListReader::readArray(Header header, size_t depth, Value& into) {
  auto count = countOf(header, layout_.referenceWidth);
  RETURN_IF_FAILED(count);
  // Values are charged before Array(count) allocates, so an oversized declared count fails first.
  RETURN_IF_FAILED(spendValues(*count));
  Array array(*count);
  for (uint64_t i = 0; i < *count; ++i) RETURN_IF_FAILED(readObject(referenceAt(header.contents, i), depth, array[i]));
  into = Value(std::move(array));
  return {};
}

// All keys are read before any value, so a bad key is found before a deep value is read.
Result<void, Failure> BinaryPropertyListReader::readDictionary(Header header, size_t depth, Value& into) {
  auto count = countOf(header, 2 * size_t{layout_.referenceWidth});
  RETURN_IF_FAILED(count);
  // Each entry costs two values. References are laid out as all keys and then all values, so value
  // i sits at count + i.
  RETURN_IF_FAILED(spendValues(2 * *count));
  std::vector<Dictionary::Entry> entries(*count);
  for (uint64_t i = 0; i < *count; ++i) RETURN_IF_FAILED(readKey(referenceAt(header.contents, i), entries[i].first));
  for (uint64_t i = 0; i < *count; ++i) {
    RETURN_IF_FAILED(readObject(referenceAt(header.contents, *count + i), depth, entries[i].second));
  }
  into = Value(Dictionary::fromEntries(std::move(entries)));
  return {};
}

Result<void, Failure> BinaryPropertyListReader::readKey(uint64_t object, std::string& key) {
  auto header = headerOf(object);
  RETURN_IF_FAILED(header);
  if (header->type != kAsciiString && header->type != kUtf16String) return Failure::malformed;
  RETURN_IF_FAILED(readText(*header, key));
  // A NUL inside a key is rejected, while readAsciiString only truncates a value at its NUL.
  if (key.find('\0') != std::string::npos) return Failure::malformed;
  return {};
}

Result<void, Failure> BinaryPropertyListReader::readText(Header header, std::string& text) {
  const bool isAscii = header.type == kAsciiString;
  auto count = countOf(header, isAscii ? 1 : 2);
  RETURN_IF_FAILED(count);
  const char* first = bytes_.data() + header.contents;
  if (isAscii) {
    text.assign(first, *count);
  } else {
    // Each UTF-16 unit is read big-endian; text is charged by its size after conversion.
    text = utf8OfUtf16(*count, [first](size_t i) { return bigEndian(first + 2 * i, 2); });
  }
  return spendText(text.size());
}

// ASCII text ends at its first NUL: a property-list string holds none. Made in place, as most values are.
Result<void, Failure> BinaryPropertyListReader::readAsciiString(Header header, Value& into) {
  auto count = countOf(header, 1);
  RETURN_IF_FAILED(count);
  // The full declared length is charged, including any bytes after a NUL that get cut off.
  RETURN_IF_FAILED(spendText(*count));
  std::string_view text(bytes_.data() + header.contents, *count);
  into = Value(text.substr(0, text.find('\0')));
  return {};
}

Result<void, Failure> BinaryPropertyListReader::readData(Header header, Value& into) {
  auto count = countOf(header, 1);
  RETURN_IF_FAILED(count);
  RETURN_IF_FAILED(spendText(*count));
  const auto* first = reinterpret_cast<const uint8_t*>(bytes_.data() + header.contents);
  into = Value(Data(std::vector<uint8_t>(first, first + *count)));
  return {};
}

Result<uint64_t, Failure> BinaryPropertyListReader::readUnsigned(size_t contents, size_t width) const {
  // The first test keeps the subtraction from wrapping.
  if (contents > layout_.offsetTable || layout_.offsetTable - contents < width) return Failure::malformed;
  const size_t kept = std::min<size_t>(width, 8);
  return bigEndian(bytes_.data() + contents + (width - kept), kept);
}

// A real takes 4 or 8 bytes.
Result<void, Failure> BinaryPropertyListReader::readReal(const Header& header, Value& into) const {
  if (header.size != 2 && header.size != 3) return Failure::malformed;
  auto bits = readUnsigned(header.contents, size_t{1} << header.size);
  RETURN_IF_FAILED(bits);
  into = header.size == 2 ? Value(static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(*bits))))
                          : Value(std::bit_cast<double>(*bits));
  return {};
}

// A date is an 8-byte real: seconds since 2001.
Result<void, Failure> BinaryPropertyListReader::readDate(const Header& header, Value& into) const {
  auto bits = readUnsigned(header.contents, 8);
  RETURN_IF_FAILED(bits);
  into = Value(Date::fromTimeIntervalSinceReferenceDate(std::bit_cast<double>(*bits)));
  return {};
}

uint64_t BinaryPropertyListReader::referenceAt(size_t contents, uint64_t index) const {
  // Relies on countOf having proved that the references fit before the offset table.
  return bigEndian(bytes_.data() + contents + index * layout_.referenceWidth, layout_.referenceWidth);
}

Result<void, Failure> BinaryPropertyListReader::spendValues(uint64_t count) {
  if (count > valuesLeft_) return Failure::tooManyValues;
  valuesLeft_ -= count;
  return {};
}

Result<void, Failure> BinaryPropertyListReader::spendText(uint64_t bytes) {
  if (bytes > textLeft_) return Failure::tooManyValues;
  textLeft_ -= bytes;
  return {};
}

}  // namespace platform
