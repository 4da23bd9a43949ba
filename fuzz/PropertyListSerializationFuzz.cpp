#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Foundation/PropertyListSerialization.h"

using platform::PropertyListSerialization;

// Any bytes must read as a value or give an error, never crash or exhaust the stack or memory; a
// value that reads and can be written reads back from both formats, and from the binary format as
// the same value (compared by its encoding, which also holds for a NaN).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::Data bytes(std::vector<uint8_t>(data, data + size));
  platform::ErrorPtr error;
  auto value = PropertyListSerialization::propertyList(bytes, &error);
  if (!value) {
    if (!error) __builtin_trap();
    return 0;
  }
  if (!PropertyListSerialization::isPropertyList(*value)) return 0;
  for (auto format : {PropertyListSerialization::Format::xml, PropertyListSerialization::Format::binary}) {
    auto written = PropertyListSerialization::data(*value, format);
    auto readBack = written ? PropertyListSerialization::propertyList(*written) : std::nullopt;
    if (!readBack) __builtin_trap();
    if (format == PropertyListSerialization::Format::binary &&
        PropertyListSerialization::data(*readBack, format) != written) {
      __builtin_trap();
    }
  }
  return 0;
}
