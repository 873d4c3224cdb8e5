// twconfig's checked --set against the switch's load: every value it accepts is stored and
// then loaded by the switch exactly as meant (no clamp moves it), every value the switch would
// not keep is refused with the field's values named, and a misspelt name gets the nearest.
#include "config/config_fields.h"

#include <gtest/gtest.h>

#include <functional>

#include "config/switch_config.h"

namespace tw {
namespace {

// The record as written to TARNWICK.CFG and read back, then loaded as the switch loads it.
SwitchConfig Loaded(const TConfigRecord& r) {
  return ConvertSwitchConfig(DecodeConfigRecord(EncodeConfigRecord(r)));
}

TEST(ConfigFields, HumanValuesAreStoredAsTheirCodesAndLoadAsMeant) {
  struct Case {
    const char* name;
    const char* value;
    std::function<bool(const SwitchConfig&)> loaded;
  };
  const Case cases[] = {
      {"BaudRate", "57600", [](auto& c) { return c.baudValue == 57600 && c.speedCode == 6; }},
      {"BaudRate", "9600", [](auto& c) { return c.baudValue == 9600 && c.speedCode == 3; }},
      {"ComPort", "COM2", [](auto& c) { return c.portNumber == 2; }},
      {"ComPort", "2", [](auto& c) { return c.portNumber == 2; }},
      {"ComPort", "com4", [](auto& c) { return c.portNumber == 4; }},
      {"HardwareFlow", "off", [](auto& c) { return !c.ctsWait; }},
      {"HardwareFlow", "on", [](auto& c) { return c.ctsWait; }},
      {"MuteOnStart", "yes", [](auto& c) { return c.muteOnStart; }},
      {"ShowClock", "on", [](auto& c) { return c.showClock; }},
      {"DailyShutdown", "off", [](auto& c) { return !c.dailyShutdown; }},
      {"OffHookFor", "events", [](auto& c) { return c.offHookEvents && !c.offHookLocal; }},
      {"OffHookFor", "none", [](auto& c) { return !c.offHookEvents && !c.offHookLocal; }},
      {"SaverIndex", "pong", [](auto& c) { return c.saverNumber == 4; }},
      {"SaverIndex", "Bouncing Balls", [](auto& c) { return c.saverNumber == 7; }},
      {"InitString", "ATZ&F&C1&D2S0=0X4M0E0Q0V1&K3&S0S95=44L0", [](auto& c) {
         return c.initString == "ATZ&F&C1&D2S0=0X4M0E0Q0V1&K3&S0S95=44L0";
       }},
      {"Event3", ".XXXXX.,03,30", [](auto& c) {
         const SwitchEvent& e = c.events[2];
         return !e.MarkedFor(0) && e.MarkedFor(1) && e.MarkedFor(5) && !e.MarkedFor(6) &&
                e.hour == 3 && e.minute == 30;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    TConfigRecord r = DefaultConfig();
    std::string why;
    ASSERT_TRUE(SetConfigField(r, c.name, c.value, &why)) << why;
    EXPECT_TRUE(c.loaded(Loaded(r)));
  }
}

// Each number field at the ends of its range loads as that number; one past either end is
// refused. The switch's own members, so a clamp of the load that differs from the table's
// range shows here.
TEST(ConfigFields, EveryNumberFieldsRangeIsWhatTheSwitchKeeps) {
  const struct {
    const char* name;
    int SwitchConfig::*member;
  } numbers[] = {
      {"ExitCodeModifier", &SwitchConfig::exitCodeModifier},
      {"RingHighTone", &SwitchConfig::ringHighTone},
      {"RingLowTone", &SwitchConfig::ringLowTone},
      {"RingLength", &SwitchConfig::ringLength},
      {"CarrierWait", &SwitchConfig::carrierWait},
      {"RingDelay", &SwitchConfig::ringDelay},
      {"HangUpRings", &SwitchConfig::hangUpRings},
      {"SaverDelay", &SwitchConfig::saverDelay},
      {"ShutdownHour", &SwitchConfig::shutdownHour},
      {"ShutdownMinute", &SwitchConfig::shutdownMinute},
  };
  for (const auto& n : numbers) {
    SCOPED_TRACE(n.name);
    const ConfigField* f = FindConfigField(n.name);
    ASSERT_NE(f, nullptr);
    for (int v : {f->low, (f->low + f->high) / 2, f->high}) {
      TConfigRecord r = DefaultConfig();
      std::string why;
      ASSERT_TRUE(SetConfigField(r, n.name, std::to_string(v), &why)) << v << ": " << why;
      EXPECT_EQ(Loaded(r).*n.member, v);
    }
    for (int v : {f->low - 1, f->high + 1}) {
      TConfigRecord r = DefaultConfig();
      EXPECT_FALSE(SetConfigField(r, n.name, std::to_string(v), nullptr)) << v;
    }
  }
  // Every choice of every choice field survives the record's round trip as its code.
  for (const ConfigField& f : ConfigFields()) {
    if (f.kind != ConfigField::Kind::kChoice) continue;
    for (const ConfigChoice& c : f.choices) {
      TConfigRecord r = DefaultConfig();
      const std::string word = std::string(c.words).substr(0, std::string(c.words).find('|'));
      ASSERT_TRUE(SetConfigField(r, f.name, word, nullptr)) << f.name << "=" << word;
      EXPECT_EQ(DecodeConfigRecord(EncodeConfigRecord(r)).*f.word, c.code) << f.name << "=" << word;
    }
  }
}

TEST(ConfigFields, WhatTheSwitchWouldNotKeepIsRefusedSayingWhy) {
  const struct {
    const char* name;
    const char* value;
    const char* said;
  } cases[] = {
      {"BaudRate", "9601", "BaudRate takes 1200, 2400, 9600, 19200, 38400, 57600, not \"9601\""},
      {"BaudRate", "5", "not \"5\""},  // the record's code, not a rate
      {"ComPort", "7", "ComPort takes COM1, COM2, COM3, COM4, not \"7\""},
      {"ComPort", "COM0", "not \"COM0\""},
      {"ExitCodeModifier", "abc", "ExitCodeModifier takes a whole number from 0 to 240, not \"abc\""},
      {"ExitCodeModifier", "20x", "not \"20x\""},
      {"ExitCodeModifier", "", "not \"\""},
      {"Parity", "evn", "Parity takes none, even, odd, mark, space"},
      {"StopBits", "1.5", "StopBits takes 1, 2"},
      {"HangUpString", "ATH0ATH0ATH0ATH0ATH0ATH0ATH0ATH0ATH0ATH0X", "at most 40 characters"},
      {"Event1", "XXXXXXXX,00,00", "Event1 takes DAYS,HH,MM"},
      {"Event1", "X......,24,00", "Event1 takes DAYS,HH,MM"},
      {"Event1", "X......", "Event1 takes DAYS,HH,MM"},
      {"Event11", "X......,00,00", "no such field \"Event11\""},
      {"BaudRat", "57600", "no such field \"BaudRat\"; did you mean BaudRate?"},
      {"ringdelay", "200", "did you mean RingDelay?"},
      {"Colour", "blue", "no such field \"Colour\" (twconfig --fields lists them)"},
      {"MuteOnStart", "maybe", "MuteOnStart takes off, on (or no, yes; false, true; 0, 1)"},
      {"ShowClock", "2", "ShowClock takes off, on"},
      // A text CP437 cannot hold is refused by the character's name, not stored with a '?'.
      {"PleaseWaitText", "H\u00e9llo w\u00f6rld \u20ac",
       "PleaseWaitText: U+20AC EURO SIGN (\u20ac) is not in code page 437"},
      {"InitString", "AT\u201cZ\u201d", "InitString: U+201C LEFT DOUBLE QUOTATION MARK"},
      {"AnswerString", "ATA \U0001F600", "AnswerString: U+1F600 (\U0001F600) is not in code page 437"},
      {"HangUpString", "ATH\xff", "HangUpString: U+FFFD (bytes that are not UTF-8)"},
      {"Event2", "X\u2026....,03,30", "Event2: U+2026 HORIZONTAL ELLIPSIS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    TConfigRecord r = DefaultConfig();
    const TConfigRecord before = r;
    std::string why;
    EXPECT_FALSE(SetConfigField(r, c.name, c.value, &why));
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    EXPECT_EQ(r, before);  // nothing half set
  }
}

// Every yes-or-no field takes each way a person writes yes or no, in any case, and stores
// the record's code for it; characters of the code page beyond ASCII are kept.
TEST(ConfigFields, YesOrNoIsTakenAsAPersonWritesIt) {
  const struct {
    const char* word;
    std::uint16_t code;
  } words[] = {{"on", 1}, {"yes", 1}, {"true", 1}, {"1", 1}, {"TRUE", 1}, {"Yes", 1},
               {"off", 0}, {"no", 0},  {"false", 0}, {"0", 0}, {"False", 0}};
  for (const char* name : {"MuteOnStart", "ShowClock", "DailyShutdown", "HardwareFlow"}) {
    const ConfigField* f = FindConfigField(name);
    ASSERT_NE(f, nullptr) << name;
    for (const auto& w : words) {
      TConfigRecord r = DefaultConfig();
      r.*f->word = w.code ? 0 : 1;
      std::string why;
      ASSERT_TRUE(SetConfigField(r, name, w.word, &why)) << name << "=" << w.word << ": " << why;
      EXPECT_EQ(r.*f->word, w.code) << name << "=" << w.word;
    }
  }
  TConfigRecord r = DefaultConfig();
  ASSERT_TRUE(SetConfigField(r, "PleaseWaitText", "H\u00e9llo w\u00f6rld \u00bd", nullptr));
  EXPECT_EQ(r.PleaseWaitText, "H\x82llo w\x94rld \xab");
}

TEST(ConfigFields, RawStoresTheRecordsOwnNumbersUnchecked) {
  TConfigRecord r = DefaultConfig();
  ASSERT_TRUE(SetConfigFieldRaw(r, "BaudRate", "9", nullptr));
  ASSERT_TRUE(SetConfigFieldRaw(r, "ExitCodeModifier", "300", nullptr));
  ASSERT_TRUE(SetConfigFieldRaw(r, "ComPort", "4", nullptr));
  EXPECT_EQ(r.BaudRate, 9);
  EXPECT_EQ(r.ExitCodeModifier, "300");
  EXPECT_EQ(Loaded(r).baudValue, 57600u);      // the switch's clamps still apply at load
  EXPECT_EQ(Loaded(r).exitCodeModifier, 240);
  EXPECT_EQ(Loaded(r).portNumber, 5);          // and COM5 is then the line error
  std::string why;
  EXPECT_FALSE(SetConfigFieldRaw(r, "BaudRate", "fast", &why));
  EXPECT_FALSE(SetConfigFieldRaw(r, "BaudRat", "5", &why));
  EXPECT_NE(why.find("did you mean BaudRate"), std::string::npos) << why;
}

}  // namespace
}  // namespace tw
