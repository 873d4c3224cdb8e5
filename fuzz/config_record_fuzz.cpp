// TARNWICK.CFG decoding and the load's conversions. A record of any bytes decodes to one
// that encodes to 478 bytes and decodes to itself again; its conversion stays inside every
// range the switch relies on (a port number aside, which the driver refuses itself).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "config/switch_config.h"
#include "formats/config_record.h"

namespace {

void Expect(bool ok) {
  if (!ok) std::abort();
}

bool Within(int v, int low, int high) { return v >= low && v <= high; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Short inputs are padded with zeros, so every input is a whole record.
  std::vector<std::uint8_t> bytes(data, data + size);
  if (bytes.size() < tw::kConfigRecordSize) bytes.resize(tw::kConfigRecordSize, 0);
  const tw::TConfigRecord record = tw::DecodeConfigRecord(bytes);
  const std::vector<std::uint8_t> encoded = tw::EncodeConfigRecord(record);
  Expect(encoded.size() == tw::kConfigRecordSize);
  Expect(tw::DecodeConfigRecord(encoded) == record);
  Expect(tw::EncodeConfigRecord(tw::DecodeConfigRecord(encoded)) == encoded);

  const tw::SwitchConfig c = tw::ConvertSwitchConfig(record);
  Expect(Within(c.speedCode, 1, 6));
  Expect(c.baudValue == tw::kBaudValues[static_cast<std::size_t>(c.speedCode - 1)]);
  Expect(Within(c.exitCodeModifier, 0, 240));
  Expect(Within(c.ringHighTone, 0, 32000) && Within(c.ringLowTone, 0, 32000));
  Expect(Within(c.ringLength, 1, 20) && Within(c.carrierWait, 1, 40));
  Expect(Within(c.ringDelay, 100, 5000) && Within(c.hangUpRings, 2, 20));
  Expect(Within(c.saverDelay, 10, 59));
  Expect(Within(c.shutdownHour, 0, 23) && Within(c.shutdownMinute, 0, 59));
  for (const tw::SwitchEvent& e : c.events)
    Expect(Within(e.hour, 0, 23) && Within(e.minute, 0, 59));
  // Every exit code the switch can make fits in one byte.
  Expect(c.speedCode + c.exitCodeModifier + 1 <= 255);
  for (const std::string* s : {&c.initString, &c.answerString, &c.offHookString, &c.hangUpString})
    Expect(s->size() <= 40);
  return 0;
}
