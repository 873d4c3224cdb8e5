/*
 * Reads the statistics file back for a test, failing it and returning a default record if the size
 * is wrong.
 */
#include "tests/core/switch_fixture.h"

#include "formats/stats_record.h"

namespace tw::test {

TStatsRecord SwitchFixture::Stats() const {
  const auto bytes = t.dir.Read(kStatsFileName);
  if (bytes.size() != kStatsRecordSize) {
    ADD_FAILURE() << "TARNWICK.DAT holds " << bytes.size() << " bytes";
    return {};
  }
  return DecodeStatsRecord(bytes);
}

}  // namespace tw::test
