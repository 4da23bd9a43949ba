#pragma once

// The record-to-dictionary encoder lives with the script host's argument conversion.
#include "platform/ScriptHost/EncodableRecord.h"

namespace tarsel {

using platform::EncodableRecord;
using platform::toDictionary;

}  // namespace tarsel
