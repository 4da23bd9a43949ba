#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/AVFoundation/HLS/HlsAttributeList.h"

// Any text must give attributes that lie inside it, or a reason, never a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto list = platform::HlsAttributeList::parse(text);
  if (!list) {
    (void)list.error().description();
    return 0;
  }
  for (const auto& attribute : list->attributes()) {
    for (std::string_view part : {attribute.name, attribute.value}) {
      if (part.data() < text.data() || part.data() + part.size() > text.data() + text.size()) __builtin_trap();
    }
    if (attribute.name.empty() || list->find(attribute.name) == nullptr) __builtin_trap();
  }
  return 0;
}
