#pragma once

namespace platform {

// The kernel's description of the system, each field a zero-padded character array.
struct utsname {
  char sysname[256];
  char nodename[256];
  char release[256];
  char version[256];
  char machine[256];
};

// Fills name from the running kernel; 0 on success, -1 on failure.
int uname(utsname* name);

}  // namespace platform
