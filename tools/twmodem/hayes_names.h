// The Hayes interpreter (platform/hayes/) as the virtual modem's own: twmodem runs one per
// line, on the interpreter's clock, and speaks of its calls, states and results as the
// interpreter does.
#pragma once

#include "platform/hayes/hayes.h"

namespace tw::twmodem {

using hayes::CallerId;
using hayes::CallType;
using hayes::HayesModem;
using hayes::IncomingCall;
using hayes::LineState;
using hayes::ModemClock;
using hayes::ModemOutput;
using hayes::ResultCode;
using hayes::Time;

}  // namespace tw::twmodem
