// A caller the last switch left on the line (killed between CONNECT and its exit): the next
// switch, or a lost line that comes back, hangs it up before the modem hears anything else,
// and the init string never reaches the caller. Where a call of ours is pending (the BBS
// just returned) or the carrier comes from the modem's reports, the line is left alone.
#include <gtest/gtest.h>

#include <optional>

#include "formats/stats_record.h"
#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

using Micros = sim::SimClock::Micros;

constexpr char kInit[] = "ATQ0V1X4M0";

TStatsRecord Today(std::uint16_t bbsPending) {
  TStatsRecord r;
  r.StatsDay = 7;
  r.BbsPending = bbsPending;
  return r;
}

// The first fall of DTR and the rise after it.
struct DtrDrop {
  Micros down, up;
};
std::optional<DtrDrop> FirstDrop(const sim::RecordingLine& line) {
  for (std::size_t i = 0; i + 1 < line.dtrChanges.size(); ++i)
    if (!line.dtrChanges[i].up && line.dtrChanges[i + 1].up)
      return DtrDrop{line.dtrChanges[i].at, line.dtrChanges[i + 1].at};
  return std::nullopt;
}

TEST(LeftCaller, ACarrierAtStartWithNoCallPendingIsHungUpFirst) {
  const struct {
    const char* name;
    std::optional<TStatsRecord> dat;
    bool carrier;
    bool fromReports;  // --carrier connect
    bool hangsUp;
    const char* commands;
  } cases[] = {
      {"no record", std::nullopt, true, false, true, "ATH0|ATQ0V1X4M0|"},
      {"nothing pending", Today(0), true, false, true, "ATH0|ATQ0V1X4M0|"},
      // Still on line: what follows goes to that caller, as it always has (the BBS hangs up).
      {"back from the BBS", Today(1), true, false, false, ""},
      {"no carrier", Today(0), false, false, false, "ATQ0V1X4M0|"},
      {"carrier from reports", Today(0), true, true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchFixture f(Monday(9, 0));
    if (c.dat) f.t.dir.Write(kStatsFileName, EncodeStatsRecord(*c.dat));
    if (c.carrier) f.modem.CallerLeftOnLine();
    f.t.sw->options.carrierFromReports = c.fromReports;
    f.AltKey(Sec(10), kScanAltX);
    EXPECT_EQ(f.Run().exitCode, 0);

    const std::string log = f.Log();
    EXPECT_EQ(Has(log, " - Carrier Found At Start (Hung Up)\r\n"), c.hangsUp) << log;
    const auto drop = FirstDrop(f.modem);
    ASSERT_EQ(drop.has_value(), c.hangsUp);
    EXPECT_EQ(f.modem.Commands(), c.commands);
    if (!c.hangsUp) continue;
    EXPECT_GE(drop->up - drop->down, Sec(1));
    ASSERT_FALSE(f.modem.sent.empty());
    EXPECT_GE(f.modem.sent.front().at, drop->up);  // not a byte before the hang-up
    EXPECT_EQ(f.modem.toCaller, "");
    // The entry follows the start's own.
    EXPECT_LT(log.find(Cp("Brought Up At")), log.find(Cp("Carrier Found")));
  }
}

TEST(LeftCaller, ALineThatComesBackWithACarrierIsHungUpBeforeTheInitString) {
  SwitchFixture f(Monday(9, 0));
  f.t.machine.lines.LoseAt(Sec(20));
  f.t.machine.clock.Schedule(Sec(25), [&] { f.modem.CallerLeftOnLine(); });
  f.t.machine.lines.BackAt(Sec(30));
  f.AltKey(Sec(60), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);

  const std::string log = f.Log();
  const std::size_t back = log.find(Cp(" + Line Back On Com1 At 09:00\r\n"));
  ASSERT_NE(back, std::string::npos) << log;
  const std::size_t hung = log.find(Cp(" - Carrier Found On Line Back (Hung Up)\r\n"));
  ASSERT_NE(hung, std::string::npos) << log;
  // The next entry, after the log's indent.
  EXPECT_EQ(log.find_first_not_of(' ', back + 31), hung + 1) << log;
  EXPECT_EQ(f.modem.Commands(), std::string(kInit) + "|ATH0|" + kInit + "|");
  EXPECT_EQ(f.modem.toCaller, "");
  const auto drop = FirstDrop(f.modem);
  ASSERT_TRUE(drop.has_value());
  EXPECT_GE(drop->down, Sec(30));
  EXPECT_GE(drop->up - drop->down, Sec(1));
}

}  // namespace
}  // namespace tw::test
