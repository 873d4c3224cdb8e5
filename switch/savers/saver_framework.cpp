// The saver framework. One saver runs at a time; a restart clears rows 2..24 (never the
// status line or the key line) and makes the running saver afresh, so only its state is live.
// Every main-loop pass moves one object of it, then pauses as its number says. In random mode
// the saver changes SaverDelay seconds after the previous change, at a fixed clock second; a
// second that goes by while the loop is busy elsewhere waits for the next minute.
#include "switch/savers/saver_framework.h"

#include "switch/savers/saver_animation.h"

namespace tw {

namespace {

constexpr int kMaxObjects = 100;
constexpr int kDefaultSaver = 1;

// Kept in 0..59 whatever the delay, so a change is always due at some second.
int SwitchSecond(int second, int delay) { return ((second + delay) % 60 + 60) % 60; }

// Random mode picks among 2..10: never Default, never Dots.
int RandomModeChoice(SaverContext s) { return s.random.Uniform(2, 10); }

void ClearArea(Console& con) {
  con.TextColor(kLightGray);
  con.TextBackground(kBlack);
  con.Window(1, 2, 80, 24);
  con.ClrScr();
  con.Window(1, 1, 80, 25);
}

}  // namespace

void SaverStart(SaverContext s) {
  SaverState& v = s.saver;
  v.SaverRestart = true;
  if (!s.screenSeen) {
    v.SaverNumber = kDefaultSaver;
    v.RandomSaverMode = false;
    return;
  }
  if (v.RandomSaverMode) {
    v.SaverSwitchSecond = SwitchSecond(s.clock.Now().second, v.SaverDelay);
    v.SaverNumber = RandomModeChoice(s);
  }
}

[[gnu::hot]] void SaverPass(SaverContext s, int& saverObjectIndex) {
  SaverState& v = s.saver;
  if (v.RandomSaverMode && s.clock.Now().second == v.SaverSwitchSecond) {
    v.SaverRestart = true;
    v.SaverNumber = RandomModeChoice(s);
    v.SaverSwitchSecond = SwitchSecond(s.clock.Now().second, v.SaverDelay);
  }
  if (v.SaverRestart) {
    ClearArea(s.con);
    v.running = MakeSaverAnimation(v.SaverNumber);
    if (v.running) v.running->Restart(s);
    v.SaverRestart = false;
    saverObjectIndex = 1;
  }
  if (v.running) {
    v.running->Step(s, saverObjectIndex);
    if (const unsigned pause = SaverPauseMs(v.SaverNumber); pause > 0) s.clock.Pause(pause);
  }
  ++saverObjectIndex;
  if (saverObjectIndex > v.SaverObjectCount || saverObjectIndex > kMaxObjects)
    saverObjectIndex = 1;
}

void NextSaver(SaverContext s) {
  s.saver.SaverRestart = true;
  s.saver.SaverNumber = s.screenSeen ? s.random.Uniform(1, 11) : kDefaultSaver;
}

[[gnu::hot]] bool SaverMoving(SaverContext s) {
  // A restart still to come is work for the next pass, whatever the saver it brings.
  return s.saver.SaverRestart || (s.saver.running && !s.saver.running->Still());
}

}  // namespace tw
