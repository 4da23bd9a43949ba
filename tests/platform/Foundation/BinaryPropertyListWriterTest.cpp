/*
 * Checks that BinaryPropertyListWriter produces byte-exact binary property lists. For each case,
 * the value is written, its "bplist00" header is checked, and the rest is compared as hex with a
 * fixed expectation. The result is then read back through PropertyListSerialization and must equal
 * the value. A larger array checks that the trailer widens offsets and object references to two
 * bytes. writeDictionary, which takes keys with pointers to values, must give the same bytes as
 * write on the equivalent Dictionary.
 */
#include "platform/Foundation/BinaryPropertyListWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Foundation/PropertyListSerialization.h"

using platform::Array;
using platform::BinaryPropertyListWriter;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::PropertyListSerialization;
using platform::Value;

namespace {

// Renders each byte as two lower-case hex digits, so a whole encoding compares as one string;
// digits has room for two digits plus snprintf's terminator.
std::string hexOf(const uint8_t* bytes, size_t count) {
  std::string hex;
  char digits[3];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    hex += digits;
  }
  return hex;
}

// The big-endian number in the trailer's 8 bytes at offset from its start.
uint64_t trailerField(const Data& encoded, size_t offset) {
  uint64_t value = 0;
  // Reads eight bytes of the 32-byte trailer at the end of the encoding, most significant byte
  // first. Offset 8 is the object count, so encoded must hold at least 32 bytes.
  for (size_t i = 0; i < 8; ++i) value = value << 8 | encoded.data()[encoded.size() - 32 + offset + i];
  return value;
}

}  // namespace

// Expected bytes (after "bplist00") are what the property-list library writes for the same values.
TEST(BinaryPropertyListWriterTest, WritesTheSameBytesAsThePropertyListLibrary) {
  // Each label names the rule its hex pins down. Among reals, 1.5 and -0.0 fit a float exactly,
  // while 0.1 and 1e300 keep 8-byte doubles. Strings of 15 characters and containers of 15 items
  // carry their length as a following integer.
  const struct {
    const char* what;
    Value value;
    const char* hex;
  } cases[] = {
      {"integers in 1, 2, 4 and 8 bytes, negative as 64-bit", Array{0, 255, 256, 65536, int64_t{1} << 32, -1},
       "a6010203040506100010ff110100120001000013000000010000000013ffffffffffffffff080f1113161b2400000000000001010000"
       "0000000000070000000000000000000000000000002d"},
      {"reals as float when exact", Array{1.5, 0.1, -0.0, 1e300},
       "a401020304223fc00000233fb999999999999a2280000000237e37e43c8800759c080d121b200000000000000101000000000000000500"
       "000000000000000000000000000029"},
      {"ASCII, UTF-16 with a surrogate pair, empty, counted length",
       Array{"abc", "h\xc3\xa9", "\xf0\x9f\x98\x80", "", std::string(15, 'a')},
       "a501020304055361626362006800e962d83dde00505f100f616161616161616161616161616161080e12171c1d00000000000001010000"
       "0000000000060000000000000000000000000000002f"},
      {"keys shared between dictionaries, never with equal strings",
       Dictionary{{"k2", "v"}, {"k1", "k2"}, {"in", Dictionary{{"k1", 1}}}},
       "d3010305020406526b325176526b31526b3252696ed103071001080f1214171a1d2000000000000001010000000000000008000000000"
       "00000000000000000000022"},
      {"equal scalars stored once, data never shared",
       Array{true, true, 1, 1, Data::fromString("xy"), Data::fromString("xy"),
             Date::fromTimeIntervalSinceReferenceDate(100.5), Date::fromTimeIntervalSinceReferenceDate(100.5)},
       "a8010102020304050509100142787942787933405920000000000008111214171a00000000000001010000000000000006000000000000"
       "00000000000000000023"},
      {"counted container", Array(15, Value(false)),
       "af100f01010101010101010101010101010108081a000000000000010100000000000000020000000000000000000000000000001b"},
  };
  // Writing, comparing and reading back catches both bytes that drift from the library's and bytes
  // no reader accepts; the streamed label names the failing case.
  for (const auto& [what, value, hex] : cases) {
    Data encoded = BinaryPropertyListWriter::write(value);
    // Stops the test before the pointer arithmetic past the 8-byte header could run beyond an
    // encoding too short to hold it.
    ASSERT_GT(encoded.size(), 8u) << what;
    EXPECT_EQ(encoded.toString().substr(0, 8), "bplist00") << what;
    EXPECT_EQ(hexOf(encoded.data() + 8, encoded.size() - 8), hex) << what;
    EXPECT_EQ(PropertyListSerialization::propertyList(encoded), value) << what;
  }
}

TEST(BinaryPropertyListWriterTest, ReferencesAndOffsetsGrowPastOneByte) {
  Array numbers;
  // The 300 numbers are distinct and above 255, so nothing is shared and the array brings the
  // count to 301 objects. That is more than one byte can reference, and offsets pass 255, so both
  // widths must become 2.
  for (int i = 0; i < 300; ++i) numbers.push_back(1000 + i);
  Data encoded = BinaryPropertyListWriter::write(numbers);
  // In the standard 32-byte trailer, the byte 26 from the end holds the offset width and the next
  // one the reference width.
  EXPECT_EQ(encoded.data()[encoded.size() - 26], 2) << "offset width";
  EXPECT_EQ(encoded.data()[encoded.size() - 25], 2) << "reference width";
  EXPECT_EQ(trailerField(encoded, 8), 301u) << "object count";
  EXPECT_EQ(PropertyListSerialization::propertyList(encoded), Value(numbers));
}

TEST(BinaryPropertyListWriterTest, DictionaryGivenAsEntriesEncodesAsTheDictionary) {
  const Value status = "DOWNLOADED";
  const Value entry = Dictionary{{"status", "DOWNLOADED"}, {"retryCounter", 2}};
  const Value flags = Array{true, 2.5};
  // writeDictionary takes pointers, so status, entry and flags must outlive the call. Its bytes
  // must equal those of write on a Dictionary built from the same entries in the same order.
  Data fromEntries = BinaryPropertyListWriter::writeDictionary({{"status", &status}, {"entry", &entry}, {"flags", &flags}});
  EXPECT_EQ(fromEntries, BinaryPropertyListWriter::write(Dictionary{{"status", status}, {"entry", entry}, {"flags", flags}}));
  // No entries still yields a complete property list, byte for byte the empty dictionary.
  EXPECT_EQ(BinaryPropertyListWriter::writeDictionary({}), BinaryPropertyListWriter::write(Dictionary{}));
}
