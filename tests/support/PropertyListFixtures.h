#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Foundation/Data.h"

namespace test_support {

// depth arrays, each holding the next; the innermost is empty. Written by hand, so any depth can be
// made without the reader under test.
platform::Data nestedArraysXml(size_t depth);
platform::Data nestedArraysBinary(size_t depth);
// A binary list of levels + 1 objects: each array holds the one below it twice, so reading it makes
// 2^(levels + 1) - 1 arrays.
platform::Data sharedArraysBinary(size_t levels);
// A binary list of the given objects (each its marker and contents), numbered in order, with offsets
// width bytes wide; the objects' references must be as wide.
platform::Data binaryList(const std::vector<std::vector<uint8_t>>& objects, uint64_t top = 0, uint8_t width = 4);
// A binary list of one dictionary that maps key (ASCII, under 15 bytes) to true.
platform::Data binaryDictionaryWithKey(std::string_view key);

}  // namespace test_support
