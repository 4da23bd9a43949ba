#pragma once

// The records' dictionary writer and reader live with the script host's argument conversion.
#include "platform/ScriptHost/EncodableRecord.h"

namespace tarsel {

using platform::EncodableRecord;
using platform::FieldRefusal;
using platform::fromDictionary;
using platform::toDictionary;

}  // namespace tarsel
