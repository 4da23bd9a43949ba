#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Measures how an XML property list nests without building it, so that a document too deep for a
// recursive reader is refused before it is read. (The binary reader checks its own input as it reads.)
class PropertyListNesting {
 public:
  // What reading property-list bytes comes to; only a binary list can make too many values.
  enum class Verdict { readable, tooDeep, tooManyValues, malformed };

  // readable when arrays and dictionaries nest at most maxDepth deep; malformed when the text is not a
  // well-formed XML document.
  static Verdict checkXml(std::string_view text, size_t maxDepth);
};

}  // namespace platform
