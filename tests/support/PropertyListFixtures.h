#pragma once

#include <cstddef>
#include <string_view>

#include "platform/Foundation/Data.h"

namespace test_support {

// depth arrays, each holding the next; the innermost is empty. Written by hand, so any depth can be
// made without the reader under test.
platform::Data nestedArraysXml(size_t depth);
platform::Data nestedArraysBinary(size_t depth);
// A binary list of levels + 1 objects: each array holds the one below it twice, so reading it makes
// 2^(levels + 1) - 1 arrays.
platform::Data sharedArraysBinary(size_t levels);
// A binary list of one dictionary that maps key (ASCII, under 15 bytes) to true.
platform::Data binaryDictionaryWithKey(std::string_view key);

}  // namespace test_support
