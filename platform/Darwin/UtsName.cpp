/*
 * Copies the host kernel's uname fields into the platform's fixed 256-byte arrays. copyField
 * zero-fills each target, then copies at most N − 1 bytes and stops at the source's first NUL, so
 * every field ends terminated. A null argument or a kernel failure returns -1.
 */
#include "platform/Darwin/UtsName.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

template <size_t N, size_t M>
void copyField(char (&target)[N], const char (&source)[M]) {
  std::memset(target, 0, N);
  std::memcpy(target, source, strnlen(source, std::min(N - 1, M)));
}

}  // namespace

int uname(utsname* name) {
  if (!name) return -1;
  struct ::utsname kernel {};
  if (::uname(&kernel) != 0) return -1;
  copyField(name->sysname, kernel.sysname);
  copyField(name->nodename, kernel.nodename);
  copyField(name->release, kernel.release);
  copyField(name->version, kernel.version);
  copyField(name->machine, kernel.machine);
  return 0;
}

}  // namespace platform
