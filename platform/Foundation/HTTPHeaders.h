#pragma once

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace platform {

// Orders header names without regard to case, as HTTP compares them.
struct HTTPHeaderNameLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
      return std::tolower(x) < std::tolower(y);
    });
  }
};

// HTTP header fields by name; a name matches in any case.
using HTTPHeaders = std::map<std::string, std::string, HTTPHeaderNameLess>;

}  // namespace platform
