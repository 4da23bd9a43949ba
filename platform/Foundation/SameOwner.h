#pragma once

namespace platform {

// Whether two shared or weak pointers share one owner. A weak pointer keeps naming its object after
// the object has gone, where comparing addresses could match a new object at the same address.
template <typename First, typename Second>
bool sameOwner(const First& first, const Second& second) {
  return !first.owner_before(second) && !second.owner_before(first);
}

}  // namespace platform
