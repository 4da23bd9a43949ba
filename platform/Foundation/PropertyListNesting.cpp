/*
 * Scans XML text tag by tag with a stack of open element names, counting how many array and dict
 * elements are open. Processing instructions, comments, CDATA and other declarations are skipped
 * whole; each closing tag must match the innermost open name, and the scan stops with tooDeep as
 * soon as the count passes the limit.
 */
#include "platform/Foundation/PropertyListNesting.h"

#include <algorithm>
#include <vector>

namespace platform {
namespace {

using Verdict = PropertyListNesting::Verdict;

bool isContainerElement(std::string_view name) { return name == "array" || name == "dict"; }

// The element name at the start of a tag's text (after '<' or '</').
std::string_view elementName(std::string_view tag) {
  // find_first_of gives npos when no delimiter follows, and min then keeps the whole text: "dict
  // key='x'" gives "dict", "true/" gives "true".
  return tag.substr(0, std::min(tag.size(), tag.find_first_of(" \t\r\n/")));
}

}  // namespace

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
    // Only array and dict count toward depth: with maxDepth 2, the third nested array or dict
    // gives tooDeep.
    if (isContainerElement(name) && ++containers > maxDepth) return Verdict::tooDeep;
  }
  // Empty text, text holding only comments, or text that leaves an element open is malformed.
  return sawElement && open.empty() ? Verdict::readable : Verdict::malformed;
}

}  // namespace platform
