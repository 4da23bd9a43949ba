#include "platform/Foundation/PropertyListNesting.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {
namespace {

using Verdict = PropertyListNesting::Verdict;

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr size_t kBinaryTrailerSize = 32;

bool isContainerElement(std::string_view name) { return name == "array" || name == "dict"; }

// The element name at the start of a tag's text (after '<' or '</').
std::string_view elementName(std::string_view tag) {
  return tag.substr(0, std::min(tag.size(), tag.find_first_of(" \t\r\n/")));
}

uint64_t bigEndian(std::string_view bytes, size_t at, size_t width) {
  uint64_t number = 0;
  for (size_t i = 0; i < width; ++i) number = (number << 8) | static_cast<uint8_t>(bytes[at + i]);
  return number;
}

// The layout that the trailer of a binary list announces, checked to lie inside the bytes.
struct BinaryLayout {
  size_t offsetWidth = 0;
  size_t referenceWidth = 0;
  uint64_t objectCount = 0;
  uint64_t topObject = 0;
  size_t offsetTable = 0;

  static std::optional<BinaryLayout> read(std::string_view bytes) {
    if (bytes.size() < kBinaryMagic.size() + kBinaryTrailerSize) return std::nullopt;
    const size_t trailer = bytes.size() - kBinaryTrailerSize;
    BinaryLayout layout;
    layout.offsetWidth = static_cast<uint8_t>(bytes[trailer + 6]);
    layout.referenceWidth = static_cast<uint8_t>(bytes[trailer + 7]);
    layout.objectCount = bigEndian(bytes, trailer + 8, 8);
    layout.topObject = bigEndian(bytes, trailer + 16, 8);
    uint64_t table = bigEndian(bytes, trailer + 24, 8);
    if (layout.offsetWidth < 1 || layout.offsetWidth > 8 || layout.referenceWidth < 1 || layout.referenceWidth > 8 ||
        layout.objectCount == 0 || layout.topObject >= layout.objectCount || table < kBinaryMagic.size() ||
        table > trailer || (trailer - table) / layout.offsetWidth < layout.objectCount) {
      return std::nullopt;
    }
    layout.offsetTable = static_cast<size_t>(table);
    return layout;
  }
};

// An object's type (the high half of its marker), its count (of bytes, characters or references)
// and where what it holds begins.
struct ObjectHeader {
  int type = 0;
  uint64_t count = 0;
  size_t contents = 0;
};

std::optional<ObjectHeader> headerOf(std::string_view bytes, const BinaryLayout& layout, uint64_t object) {
  const uint64_t offset = bigEndian(bytes, layout.offsetTable + object * layout.offsetWidth, layout.offsetWidth);
  const size_t end = layout.offsetTable;  // objects lie between the magic and the offset table
  if (offset < kBinaryMagic.size() || offset >= end) return std::nullopt;
  const auto marker = static_cast<uint8_t>(bytes[offset]);
  ObjectHeader header{marker >> 4, static_cast<uint64_t>(marker & 0xF), static_cast<size_t>(offset) + 1};
  if (header.count == 0xF) {  // the count follows as an integer object
    if (header.contents >= end) return std::nullopt;
    const auto countMarker = static_cast<uint8_t>(bytes[header.contents]);
    const size_t width = size_t{1} << (countMarker & 0xF);
    if ((countMarker >> 4) != 0x1 || width > 8 || end - header.contents - 1 < width) return std::nullopt;
    header.count = bigEndian(bytes, header.contents + 1, width);
    header.contents += 1 + width;
  }
  return header;
}

// Where a container's references lie: a dictionary's keys, then its values.
struct References {
  bool isContainer = false;
  size_t start = 0;
  uint64_t count = 0;
  uint64_t keyCount = 0;
};

std::optional<References> referencesOf(std::string_view bytes, const BinaryLayout& layout, uint64_t object) {
  const auto header = headerOf(bytes, layout, object);
  if (!header) return std::nullopt;
  const bool isDictionary = header->type == 0xD;
  if (header->type != 0xA && header->type != 0xB && header->type != 0xC && !isDictionary) return References{};
  const uint64_t room = (layout.offsetTable - header->contents) / layout.referenceWidth;
  if (header->count > room || (isDictionary && header->count > room / 2)) return std::nullopt;
  const uint64_t keyCount = isDictionary ? header->count : 0;
  return References{true, header->contents, header->count + keyCount, keyCount};
}

// Whether a dictionary key is text without NUL, as the library's key accessor requires.
bool isReadableKey(std::string_view bytes, const BinaryLayout& layout, uint64_t object) {
  const auto header = headerOf(bytes, layout, object);
  if (!header || (header->type != 0x5 && header->type != 0x6)) return false;
  const size_t unit = header->type == 0x5 ? 1 : 2;  // ASCII or UTF-16
  if (header->count > (layout.offsetTable - header->contents) / unit) return false;
  for (size_t at = header->contents; at < header->contents + header->count * unit; at += unit) {
    if (bytes[at] == 0 && (unit == 1 || bytes[at + 1] == 0)) return false;
  }
  return true;
}

}  // namespace

Verdict PropertyListNesting::check(std::string_view bytes, size_t maxDepth) {
  return bytes.starts_with(kBinaryMagic) ? checkBinary(bytes, maxDepth) : checkXml(bytes, maxDepth);
}

Verdict PropertyListNesting::checkXml(std::string_view text, size_t maxDepth) {
  std::vector<std::string_view> open;  // element names from the root down
  size_t containers = 0;
  bool sawElement = false;
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    std::string_view skippedUntil;
    if (rest.starts_with("<?")) {
      skippedUntil = "?>";
    } else if (rest.starts_with("<!--")) {
      skippedUntil = "-->";
    } else if (rest.starts_with("<![CDATA[")) {
      skippedUntil = "]]>";
    } else if (rest.starts_with("<!")) {
      skippedUntil = ">";
    }
    if (!skippedUntil.empty()) {
      const size_t end = text.find(skippedUntil, at + 2);
      if (end == std::string_view::npos) return Verdict::malformed;
      at = end + skippedUntil.size();
      continue;
    }
    const size_t close = text.find('>', at);
    if (close == std::string_view::npos) return Verdict::malformed;
    const std::string_view tag = text.substr(at + 1, close - at - 1);
    at = close + 1;
    if (tag.starts_with('/')) {
      if (open.empty() || elementName(tag.substr(1)) != open.back()) return Verdict::malformed;
      if (isContainerElement(open.back())) --containers;
      open.pop_back();
      continue;
    }
    const std::string_view name = elementName(tag);
    if (name.empty()) return Verdict::malformed;
    sawElement = true;
    if (tag.ends_with('/')) continue;  // an empty element opens nothing
    open.push_back(name);
    if (isContainerElement(name) && ++containers > maxDepth) return Verdict::tooDeep;
  }
  return sawElement && open.empty() ? Verdict::readable : Verdict::malformed;
}

Verdict PropertyListNesting::checkBinary(std::string_view bytes, size_t maxDepth) {
  const auto layout = BinaryLayout::read(bytes);
  if (!layout) return Verdict::malformed;
  // Objects may be shared, so each is measured once: the containers from it down and the values
  // that reading it makes (a shared object is read again at every reference).
  enum class State : uint8_t { unseen, open, measured };
  std::vector<State> states(layout->objectCount, State::unseen);
  std::vector<uint32_t> heights(layout->objectCount, 0);
  std::vector<uint64_t> valueCounts(layout->objectCount, 0);
  const uint64_t valueBudget = std::max<uint64_t>(kMinValueBudget, bytes.size());

  struct Frame {
    uint64_t object;
    References references;
    uint64_t next = 0;
    uint32_t height = 0;
    uint64_t values = 1;
  };
  std::vector<Frame> path;  // the containers being walked, from the top object down

  // Starts walking a container, or measures a value that holds no others at once.
  auto enter = [&](uint64_t object) -> std::optional<Verdict> {
    if (object >= layout->objectCount || states[object] == State::open) return Verdict::malformed;
    if (states[object] == State::measured) return std::nullopt;
    auto references = referencesOf(bytes, *layout, object);
    if (!references) return Verdict::malformed;
    if (!references->isContainer) {
      states[object] = State::measured;
      valueCounts[object] = 1;
      return std::nullopt;
    }
    if (path.size() >= maxDepth) return Verdict::tooDeep;
    states[object] = State::open;
    path.push_back(Frame{object, *references});
    return std::nullopt;
  };
  // Adds a measured object to the container walked last.
  auto fold = [&](uint64_t object) -> std::optional<Verdict> {
    Frame& frame = path.back();
    if (path.size() + heights[object] > maxDepth) return Verdict::tooDeep;
    frame.height = std::max(frame.height, heights[object]);
    frame.values += valueCounts[object];
    if (frame.values > valueBudget) return Verdict::tooManyValues;
    return std::nullopt;
  };

  if (auto verdict = enter(layout->topObject)) return *verdict;
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.next < frame.references.count) {
      const bool isKey = frame.next < frame.references.keyCount;
      const uint64_t child = bigEndian(bytes, frame.references.start + frame.next++ * layout->referenceWidth,
                                       layout->referenceWidth);
      if (isKey && (child >= layout->objectCount || !isReadableKey(bytes, *layout, child))) return Verdict::malformed;
      if (auto verdict = enter(child)) return *verdict;
      if (states[child] == State::measured) {
        if (auto verdict = fold(child)) return *verdict;
      }
      continue;
    }
    const Frame finished = frame;
    path.pop_back();
    states[finished.object] = State::measured;
    heights[finished.object] = finished.height + 1;
    valueCounts[finished.object] = finished.values;
    if (!path.empty()) {
      if (auto verdict = fold(finished.object)) return *verdict;
    }
  }
  return Verdict::readable;
}

}  // namespace platform
