#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Foundation/PropertyListSerialization.h"

using platform::PropertyListSerialization;

// Any bytes must read as a value or give an error, never crash or exhaust the stack or memory; a
// value that reads and can be written reads back from both formats.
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
    if (!written || !PropertyListSerialization::propertyList(*written)) __builtin_trap();
  }
  return 0;
}
