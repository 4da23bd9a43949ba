#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Measures how property-list bytes nest without building them, so that input too deep for a
// recursive reader, or a binary list that shares containers so often that reading it would make
// more values than memory holds, is refused before it is read.
class PropertyListNesting {
 public:
  enum class Verdict { readable, tooDeep, tooManyValues, malformed };

  // Binary lists may make this many values, or as many as they have bytes, whichever is more.
  static constexpr size_t kMinValueBudget = size_t{1} << 20;

  // readable when arrays and dictionaries nest at most maxDepth deep; malformed when the bytes
  // are neither a well-formed XML document nor a binary list whose references stay in bounds and
  // whose dictionary keys are text without NUL.
  static Verdict check(std::string_view bytes, size_t maxDepth);

 private:
  static Verdict checkXml(std::string_view text, size_t maxDepth);
  static Verdict checkBinary(std::string_view bytes, size_t maxDepth);
};

}  // namespace platform
