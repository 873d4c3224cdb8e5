// The presenter's frame: the shortest time between two frames sent to the terminal, about
// 60 a second. A wait shorter than a frame shows no frame (see RealClock).
#pragma once

namespace tw::linux_platform {

inline constexpr long long kFrameMs = 16;

}  // namespace tw::linux_platform
