// A square-wave tone on the default ALSA device, for machines without a PC speaker.
#pragma once

#include <memory>

#include "platform/speaker.h"

namespace tw::linux_platform {

// Null when the machine has no usable sound device.
std::unique_ptr<Speaker> OpenAlsaTone();

}  // namespace tw::linux_platform
