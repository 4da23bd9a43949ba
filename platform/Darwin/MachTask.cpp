/*
 * Answers vmInfo either from a reader that tests install or from the kernel's /proc/self/status
 * accounting. The override lives in one process-wide record. Its mutex is held only to copy or
 * replace the reader, so the reader runs unlocked.
 */
#include "platform/Darwin/MachTask.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace platform {
namespace {

struct ReaderOverride {
  std::mutex mutex;  // guards reader; never held while it runs
  MachTask::VMInfoReader reader;
};

ReaderOverride& readerOverride() {
  // Allocated once and never destroyed, so calls made while static objects are being torn down
  // still find it.
  static auto* instance = new ReaderOverride;
  return *instance;
}

// The kernel's per-process accounting: "VmRSS:   1234 kB" lines, values in kibibytes.
kern_return_t readProcStatus(task_vm_info_data_t& info, mach_msg_type_number_t& count) {
  std::ifstream status("/proc/self/status");
  if (!status) return KERN_FAILURE;
  int64_t anonymous = -1;
  int64_t swapped = 0;
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    int64_t kibibytes = 0;
    // Skips any line whose second field is not a number.
    if (!(fields >> name >> kibibytes)) continue;
    if (name == "VmSize:") info.virtual_size = kibibytes * 1024;
    if (name == "VmRSS:") info.resident_size = kibibytes * 1024;
    if (name == "RssAnon:") anonymous = kibibytes * 1024;
    if (name == "VmSwap:") swapped = kibibytes * 1024;
  }
  // Without RssAnon there is no footprint to report. Any fields already written into info stay
  // written.
  if (anonymous < 0) return KERN_FAILURE;
  // Example: RssAnon 2048 kB and VmSwap 512 kB give 2621440 bytes; a missing VmSwap line counts as
  // 0.
  info.phys_footprint = anonymous + swapped;
  count = std::min(count, TASK_VM_INFO_COUNT);
  return KERN_SUCCESS;
}

}  // namespace

kern_return_t MachTask::vmInfo(task_vm_info_data_t& info, mach_msg_type_number_t& count) {
  VMInfoReader reader;
  {
    std::lock_guard lock(readerOverride().mutex);
    reader = readerOverride().reader;
  }
  return reader ? reader(info, count) : readProcStatus(info, count);
}

void MachTask::setVMInfoReaderForTesting(VMInfoReader reader) {
  std::lock_guard lock(readerOverride().mutex);
  readerOverride().reader = std::move(reader);
}

}  // namespace platform
