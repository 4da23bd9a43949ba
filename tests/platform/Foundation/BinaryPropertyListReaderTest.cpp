/*
 * Tests the binary property-list reader through PropertyListSerialization in three ways. Values
 * are round-tripped through BinaryPropertyListWriter. Hand-built lists cover encodings the writer
 * never produces. Corrupt lists must fail with kNSCocoaErrorDomain, the corrupt-read code and a
 * reason in the description. Hand-built lists come from binaryList, which takes each object's raw
 * bytes, the top object's index and the width the cases use for offsets and references;
 * patchedFromEnd then overwrites trailer fields of a valid list to make corrupt ones.
 */
#include "platform/Foundation/BinaryPropertyListReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Foundation/BinaryPropertyListWriter.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "tests/support/PropertyListFixtures.h"

using platform::Array;
using platform::BinaryPropertyListWriter;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::PropertyListSerialization;
using platform::Value;
using test_support::binaryList;

namespace {

Data fromHex(std::string_view hex) {
  std::vector<uint8_t> bytes;
  // Each pair of hex digits becomes one byte, for example "0a1f" gives 10 and 31. The i + 1 bound
  // drops an unpaired last digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return Data(std::move(bytes));
}

// bytes with count bytes from fromEnd bytes before their end replaced by replacement (big-endian).
Data patchedFromEnd(const Data& bytes, size_t fromEnd, uint64_t replacement, size_t count) {
  std::vector<uint8_t> patched = bytes.bytes();
  for (size_t i = 0; i < count; ++i) {
    // Positions count back from the end. With count 8 the highest byte of replacement is written
    // first, as the format is big-endian: replacing with 3 writes seven zero bytes and then 3.
    patched[patched.size() - fromEnd + i] = static_cast<uint8_t>(replacement >> (8 * (count - 1 - i)));
  }
  return Data(std::move(patched));
}

// Trailer fields, by how many bytes before the end they start.
constexpr size_t kOffsetWidthField = 26, kReferenceWidthField = 25, kObjectCountField = 24, kTopObjectField = 16,
                 kOffsetTableField = 8;

// levels arrays of 16 references each to the one below, down to an ASCII string of 64 KiB: 16^levels
// copies of the string when read.
Data sharedTextList(size_t levels) {
  // Each array at a given level holds 16 references to the object one level further down, each
  // written as four bytes with the index in the last byte. The text is the final object.
  std::vector<std::vector<uint8_t>> objects;
  for (size_t level = 0; level < levels; ++level) {
    std::vector<uint8_t> array{0xAF, 0x10, 16};
    for (int i = 0; i < 16; ++i) array.insert(array.end(), {0, 0, 0, static_cast<uint8_t>(level + 1)});
    objects.push_back(array);
  }
  std::vector<uint8_t> text{0x5F, 0x12, 0x00, 0x01, 0x00, 0x00};
  // resize appends 65,536 'a' characters after the six header bytes, giving the 64 KiB string
  // named above.
  text.resize(text.size() + 65536, 'a');
  objects.push_back(text);
  return binaryList(objects);
}

}  // namespace

TEST(BinaryPropertyListReaderTest, ReadsBackWhatOurWriterWrites) {
  Array numbers;  // more than 255 objects: two-byte references
  for (int i = 0; i < 300; ++i) numbers.push_back(i * 1000);
  // Both entries repeat keys such as status and retryCounter and the "DOWNLOADED" string, so the
  // reader must resolve references that more than one container shares.
  const Dictionary store{
      {"https://cdn.example.com/1/master.m3u8",
       Dictionary{{"status", "DOWNLOADED"},
                  {"retryCounter", 2},
                  {"downloadLocation", "Library/AssetDownloads/title_1.movpkg"},
                  {"licenses", Dictionary{{"skd://keys.example.com/1/0", "6F9619FF.key"}}}}},
      {"https://cdn.example.com/2/master.m3u8", Dictionary{{"status", "DOWNLOADED"}, {"retryCounter", 0}}},
  };
  // The cases span integer widths up to INT64_MAX, INT64_MIN and -1, reals that fit 4 or 8 bytes,
  // text that needs UTF-16, data past 64 KiB that forces three-byte offsets, and 300 numbers that
  // force two-byte references.
  const struct {
    const char* what;
    Value value;
  } cases[] = {
      {"the download store, its keys and status strings shared", Dictionary{{"downloadedAssets", store}}},
      {"integers of every width, negative ones as 64 bits",
       Array{0, 255, 256, 65535, 65536, int64_t{1} << 32, INT64_MAX, INT64_MIN, -1}},
      {"reals in 4 and 8 bytes", Array{1.5, 0.1, -0.0, 1e300, -2.5e-300}},
      {"booleans", Array{true, false}},
      {"ASCII, UTF-16, a surrogate pair, empty, a counted length",
       Array{"abc", "caf\xc3\xa9", "\xf0\x9f\x98\x80", "", std::string(200, 'a'), "\xe2\x82\xac" + std::string(20, 'x')}},
      {"data, empty and past 64 KiB (three-byte offsets)", Array{Data(), Data(std::vector<uint8_t>(70000, 0xAB))}},
      // Microseconds are kept to the bit, and a date just before 2001 keeps its sign.
      {"dates", Array{Date::fromTimeIntervalSinceReferenceDate(100.3), Date::fromTimeIntervalSinceReferenceDate(-0.5),
                      Date::fromTimeIntervalSinceReferenceDate(-2.3), Date::fromTimeIntervalSince1970(1.7e9)}},
      {"empty and nested containers", Array{Array{}, Dictionary{}, Array{Array{Dictionary{{"a", Array{1}}}}}}},
      {"two-byte references", numbers},
      {"a scalar at the top", "alone"},
  };
  // Each value must first count as a property list, then come back equal after being written and
  // read. A failing case is named by its label.
  for (const auto& [what, value] : cases) {
    ASSERT_TRUE(PropertyListSerialization::isPropertyList(value)) << what;
    auto read = PropertyListSerialization::propertyList(BinaryPropertyListWriter::write(value));
    ASSERT_TRUE(read) << what;
    EXPECT_EQ(*read, value) << what;
  }
}

// Lists written by the property-list library (after "bplist00"), and by hand from the format: what our
// writer never writes.
TEST(BinaryPropertyListReaderTest, ReadsWhatTheFormatAllows) {
  // Each case gives raw bytes and the value the reader must yield. Among them, a 16-byte integer
  // keeps only its low 64 bits and reads as -2, a set reads as an array, and a lone surrogate
  // becomes U+FFFD. ASCII text also stops at its first NUL, and a key given twice keeps its first
  // position with its last value, in the large dictionary as well.
  const struct {
    const char* what;
    Data bytes;
    Value expected;
  } cases[] = {
      {"library: UIDs, an unsigned 64-bit maximum, a real, a date",
       fromHex("62706c6973743030a501020304058007830001117013ffffffffffffffff22c02000003340592000000000000"
               "80e10151e23000000000000010100000000000000060000000000000000000000000000002c"),
       Array{7, 70000, -1, -2.5, Date::fromTimeIntervalSinceReferenceDate(100.5)}},
      {"library: UTF-16 keys and strings, data, empty containers",
       fromHex("62706c6973743030d30103050204066700630061006600e90020d83dde006300e9007400e95464617461430001"
               "0255656d707479a20708d0a0080f1e252a2e3437380000000000000101000000000000000900000000000000000000"
               "000000000039"),
       Dictionary{{"caf\xc3\xa9 \xf0\x9f\x98\x80", "\xc3\xa9t\xc3\xa9"},
                  {"data", Data(std::vector<uint8_t>{0, 1, 2})},
                  {"empty", Array{Dictionary{}, Array{}}}}},
      {"a set reads as an array", binaryList({{0xC2, 1, 2}, {0x09}, {0x10, 5}}, 0, 1), Array{true, 5}},
      {"a length counted though it fits the marker", binaryList({{0x5F, 0x10, 0x02, 'a', 'b'}}, 0, 1), "ab"},
      {"a length counted in eight bytes", binaryList({{0x5F, 0x13, 0, 0, 0, 0, 0, 0, 0, 1, 'a'}}, 0, 1), "a"},
      {"three-byte offsets and references", binaryList({{0xA1, 0, 0, 1}, {0x08}}, 0, 3), Array{false}},
      {"the top object last", binaryList({{0x10, 1}, {0xA1, 0}}, 1, 1), Array{1}},
      {"a 16-byte integer keeps its low 64 bits",
       binaryList({{0x14, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}}, 0, 1), -2},
      {"a container shared by two parents", binaryList({{0xA2, 1, 1}, {0xD1, 2, 3}, {0x51, 'k'}, {0x09}}, 0, 1),
       Array{Dictionary{{"k", true}}, Dictionary{{"k", true}}}},
      {"a repeated key keeps its first place and its last value",
       binaryList({{0xD3, 1, 2, 1, 3, 4, 5}, {0x51, 'a'}, {0x51, 'b'}, {0x10, 1}, {0x10, 2}, {0x10, 3}}, 0, 1),
       Dictionary{{"a", 3}, {"b", 2}}},
      {"in a dictionary large enough to be indexed too",
       binaryList({{0xDA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
                   {0x51, 'a'}, {0x51, 'b'}, {0x51, 'c'}, {0x51, 'd'}, {0x51, 'e'}, {0x51, 'f'}, {0x51, 'g'},
                   {0x51, 'h'}, {0x51, 'i'}, {0x10, 0}, {0x10, 1}, {0x10, 2}, {0x10, 3}, {0x10, 4}, {0x10, 5},
                   {0x10, 6}, {0x10, 7}, {0x10, 8}, {0x10, 9}},
                  0, 1),
       Dictionary{{"a", 9}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}, {"f", 5}, {"g", 6}, {"h", 7}, {"i", 8}}},
      {"a surrogate without its other half becomes U+FFFD",
       binaryList({{0x63, 0xD8, 0x3D, 0x00, 'a', 0xDC, 0x00}}, 0, 1), "\xef\xbf\xbd" "a\xef\xbf\xbd"},
      {"ASCII text ends at a NUL", binaryList({{0x53, 'a', 0, 'b'}}, 0, 1), "a"},
  };
  for (const auto& [what, bytes, expected] : cases) {
    platform::ErrorPtr error;
    auto read = PropertyListSerialization::propertyList(bytes, &error);
    // On failure the error's description is attached, so a refused case shows why it was refused.
    ASSERT_TRUE(read) << what << ": " << (error ? error->localizedDescription() : "");
    EXPECT_EQ(*read, expected) << what;
  }
}

TEST(BinaryPropertyListReaderTest, RefusesCorruptListsWithTheCorruptFileError) {
  // The unpatched list is confirmed readable first, so each corrupt case below differs from a
  // readable list only by its damage.
  const Data valid = binaryList({{0xA1, 1}, {0x09}}, 0, 1);  // [true]
  ASSERT_TRUE(PropertyListSerialization::propertyList(valid));
  Data truncatedStore = BinaryPropertyListWriter::write(Dictionary{{"downloadedAssets", Dictionary{{"a", "DOWNLOADED"}}}});
  // The written store minus its final byte must fail with the same format reason as the hand-made
  // damage.
  truncatedStore = Data(std::vector<uint8_t>(truncatedStore.bytes().begin(), truncatedStore.bytes().end() - 1));
  // The reason contains a typographic apostrophe, U+2019, written as an escape so the search
  // matches the description exactly.
  constexpr const char* kFormat = "isn\u2019t in the correct format";
  // The trailer patches try widths of 0 and 9 bytes, object counts of 0, 3 and 2^64 − 1, a top
  // index of 2 in a two-object list, and an offset table at byte 4 inside the 8-byte "bplist00"
  // header or past the end. In the valid list the 32-byte trailer follows two one-byte offsets, so
  // 34 bytes from the end is the first offset entry, which is pointed at the table itself.
  const struct {
    const char* what;
    Data bytes;
    const char* reason;
  } cases[] = {
      {"shorter than a trailer", Data::fromString("bplist00\x01\x02"), kFormat},
      {"a store cut short", truncatedStore, kFormat},
      {"offsets 0 bytes wide", patchedFromEnd(valid, kOffsetWidthField, 0, 1), kFormat},
      {"offsets 9 bytes wide", patchedFromEnd(valid, kOffsetWidthField, 9, 1), kFormat},
      {"references 0 bytes wide", patchedFromEnd(valid, kReferenceWidthField, 0, 1), kFormat},
      {"no objects", patchedFromEnd(valid, kObjectCountField, 0, 8), kFormat},
      {"more objects than the offset table holds", patchedFromEnd(valid, kObjectCountField, 3, 8), kFormat},
      {"2^64 - 1 objects", patchedFromEnd(valid, kObjectCountField, UINT64_MAX, 8), kFormat},
      {"the top object past the last", patchedFromEnd(valid, kTopObjectField, 2, 8), kFormat},
      {"the offset table inside the magic", patchedFromEnd(valid, kOffsetTableField, 4, 8), kFormat},
      {"the offset table past the end", patchedFromEnd(valid, kOffsetTableField, UINT64_MAX, 8), kFormat},
      {"an object in the offset table", patchedFromEnd(valid, 34, valid.size() - 34, 1), kFormat},
      {"a reference past the last object", binaryList({{0xA1, 2}, {0x09}}, 0, 1), kFormat},
      {"a string running into the offset table", binaryList({{0x55, 'a'}}, 0, 1), kFormat},
      {"an array running into the offset table", binaryList({{0xA4, 0}}, 0, 1), kFormat},
      {"a count that is no integer", binaryList({{0x5F, 0x20, 0x02, 'a', 'b'}}, 0, 1), kFormat},
      {"a count in 16 bytes", binaryList({{0x5F, 0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 'a'}}, 0, 1),
       kFormat},
      {"a count of 2^64 - 1", binaryList({{0x5F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}}, 0, 1),
       kFormat},
      {"a dictionary count that overflows when doubled",
       binaryList({{0xDF, 0x13, 0x80, 0, 0, 0, 0, 0, 0, 1, 1, 1}, {0x51, 'k'}}, 0, 1), kFormat},
      {"an array that holds itself", binaryList({{0xA1, 0}}, 0, 1), kFormat},
      {"a dictionary that holds its parent", binaryList({{0xA1, 1}, {0xD1, 2, 0}, {0x51, 'k'}}, 0, 1), kFormat},
      {"an integer key", binaryList({{0xD1, 1, 2}, {0x10, 1}, {0x09}}, 0, 1), kFormat},
      {"a UTF-16 key holding NUL", binaryList({{0xD1, 1, 2}, {0x62, 0, 'k', 0, 0}, {0x09}}, 0, 1), kFormat},
      {"null", binaryList({{0x00}}, 0, 1), kFormat},
      {"a fill byte", binaryList({{0x0F}}, 0, 1), kFormat},
      {"an unknown type", binaryList({{0x70}}, 0, 1), kFormat},
      {"an integer of 32 bytes", binaryList({{0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                                            0, 1),
       kFormat},
      {"a real of 2 bytes", binaryList({{0x21, 0x3F, 0xC0}}, 0, 1), kFormat},
      {"a date of 4 bytes", binaryList({{0x32, 0x3F, 0xC0, 0, 0}}, 0, 1), kFormat},
      {"a UID past 32 bits", binaryList({{0x84, 1, 0, 0, 0, 0}}, 0, 1), kFormat},
      // 16^4 copies of a 64 KiB string would be 4 GiB.
      {"a string shared 65,536 times", sharedTextList(4), "too many values"},
  };
  // Each refusal must return nothing, set an error with the corrupt-read code, and carry the
  // case's reason in its description. All cases but the last share the format reason; the
  // shared-string case reports too many values instead.
  for (const auto& [what, bytes, reason] : cases) {
    platform::ErrorPtr error;
    EXPECT_FALSE(PropertyListSerialization::propertyList(bytes, &error)) << what;
    ASSERT_NE(error, nullptr) << what;
    EXPECT_EQ(error->domain(), platform::kNSCocoaErrorDomain) << what;
    EXPECT_EQ(error->code(), platform::kNSPropertyListReadCorruptError) << what;
    EXPECT_NE(error->localizedDescription().find(reason), std::string::npos)
        << what << ": " << error->localizedDescription();
  }
}
