#pragma once

namespace platform {

// How far the loading of an asset's value has come.
enum class AVKeyValueStatus { unknown, loading, loaded, failed, cancelled };

}  // namespace platform
