// The four modem commands as the switch sends them: the configured text with one carriage
// return appended, made once at start-up. Nothing else is added or interpreted.
#pragma once

#include <string>

#include "config/switch_config.h"
#include "switch/serial/serial_driver.h"

namespace tw {

struct ModemCommands {
  std::string InitString, AnswerString, OffHookString, HangUpString;
};

ModemCommands MakeModemCommands(const SwitchConfig& cfg);

// Sends each byte with SerialSendByte, waiting delayMs (0 or 10) before each.
void SendModemString(SerialDriver& serial, Clock& clock, const std::string& command,
                     unsigned delayMs);

}  // namespace tw
