/*
 * Writes property lists byte by byte, so deep, shared or odd inputs can be made without the reader
 * under test. binaryList lays out the header, the objects, the offset table and the trailer; the
 * other builders only choose each object's bytes and references.
 */
#include "tests/support/PropertyListFixtures.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {
namespace {

constexpr uint8_t kWidth = 4;  // bytes of every offset and reference

// Writes the lowest width bytes of number, most significant first: 0x0102 at width 4 gives 00 00
// 01 02.
void appendBigEndian(std::vector<uint8_t>& bytes, uint64_t number, size_t width) {
  for (size_t i = width; i-- > 0;) bytes.push_back(static_cast<uint8_t>(number >> (8 * i)));
}

// A binary list whose object i is an array of the given references.
platform::Data binaryArrays(const std::vector<std::vector<uint64_t>>& arrays, uint64_t top) {
  std::vector<std::vector<uint8_t>> objects;
  for (const auto& references : arrays) {
    // The element count goes in the marker's low bits, so an array here takes fewer than 16
    // references, each kWidth bytes to match binaryList's default width.
    std::vector<uint8_t> object{static_cast<uint8_t>(0xA0 | references.size())};
    for (uint64_t reference : references) appendBigEndian(object, reference, kWidth);
    objects.push_back(std::move(object));
  }
  return binaryList(objects, top);
}

}  // namespace

platform::Data binaryList(const std::vector<std::vector<uint8_t>>& objects, uint64_t top, uint8_t width) {
  std::vector<uint8_t> bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint64_t> offsets;
  for (const auto& object : objects) {
    offsets.push_back(bytes.size());
    bytes.insert(bytes.end(), object.begin(), object.end());
  }
  const uint64_t offsetTable = bytes.size();
  for (uint64_t offset : offsets) appendBigEndian(bytes, offset, width);
  // Trailer: six zero bytes, the offset and reference widths, then object count, top object and
  // offset table position in 8 bytes each. A single 1-byte object gives 8 + 1 + 4 + 32 = 45 bytes.
  bytes.insert(bytes.end(), 6, 0);
  bytes.push_back(width);
  bytes.push_back(width);
  appendBigEndian(bytes, objects.size(), 8);
  appendBigEndian(bytes, top, 8);
  appendBigEndian(bytes, offsetTable, 8);
  return platform::Data(std::move(bytes));
}

platform::Data nestedArraysXml(size_t depth) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
  text.reserve(text.size() + depth * 15 + 10);
  for (size_t i = 0; i < depth; ++i) text += "<array>";
  for (size_t i = 0; i < depth; ++i) text += "</array>";
  return platform::Data::fromString(text + "</plist>\n");
}

platform::Data nestedArraysBinary(size_t depth) {
  std::vector<std::vector<uint64_t>> arrays(depth);
  for (size_t i = 0; i + 1 < depth; ++i) arrays[i] = {i + 1};
  return binaryArrays(arrays, 0);
}

platform::Data sharedArraysBinary(size_t levels) {
  std::vector<std::vector<uint64_t>> arrays(levels + 1);
  // Levels 2 gives {}, {0, 0} and {1, 1} with object 2 on top, so reading it makes 1 + 2 + 4 = 7
  // arrays.
  for (size_t i = 1; i <= levels; ++i) arrays[i] = {i - 1, i - 1};
  return binaryArrays(arrays, levels);
}

platform::Data binaryDictionaryWithKey(std::string_view key) {
  std::vector<uint8_t> dictionary{0xD1};
  appendBigEndian(dictionary, 1, kWidth);
  appendBigEndian(dictionary, 2, kWidth);
  std::vector<uint8_t> text{static_cast<uint8_t>(0x50 | key.size())};
  text.insert(text.end(), key.begin(), key.end());
  return binaryList({dictionary, text, {0x09}}, 0);
}

}  // namespace test_support
