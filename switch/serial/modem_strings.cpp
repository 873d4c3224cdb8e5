// The runtime copies are made once, with their CR; a send is the bytes in order, each after
// the given pause, through the driver and its flow control.
#include "switch/serial/modem_strings.h"

namespace tw {

ModemCommands MakeModemCommands(const SwitchConfig& cfg) {
  return {cfg.initString + '\r', cfg.answerString + '\r', cfg.offHookString + '\r',
          cfg.hangUpString + '\r'};
}

[[gnu::hot]] void SendModemString(SerialDriver& serial, Clock& clock, const std::string& command,
                     unsigned delayMs) {
  for (unsigned char b : command) {
    if (delayMs != 0) clock.Delay(delayMs);
    serial.SerialSendByte(b);
  }
}

}  // namespace tw
