#pragma once

#include <string>
#include <vector>

namespace platform {

// The kind of an audio input or output.
using AVAudioSessionPort = std::string;

inline constexpr char AVAudioSessionPortBuiltInSpeaker[] = "Speaker";
inline constexpr char AVAudioSessionPortHeadphones[] = "Headphones";
inline constexpr char AVAudioSessionPortBluetoothA2DP[] = "BluetoothA2DPOutput";
inline constexpr char AVAudioSessionPortHDMI[] = "HDMI";
inline constexpr char AVAudioSessionPortAirPlay[] = "AirPlay";

// One input or output of an audio route.
struct AVAudioSessionPortDescription {
  AVAudioSessionPort portType;
  std::string portName;
};

// Where the session's audio goes to.
struct AVAudioSessionRouteDescription {
  std::vector<AVAudioSessionPortDescription> outputs;

  // Whether one output is of portType.
  bool hasOutput(const AVAudioSessionPort& portType) const;
};

}  // namespace platform
