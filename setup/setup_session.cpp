/*
 * Keeps the setup program's settings as working copies and moves them to and from the
 * configuration record. Dialogs edit the copies through a table keyed by command; Save turns them
 * into a record and writes it, while Load and Defaults replace them all at once. Save and Load
 * report a refusal by returning false after the error chirp.
 */
#include "setup/setup_session.h"

#include <cstdio>
#include <cstring>

#include "config/character_names.h"
#include "config/config_file.h"
#include "config/configured_exit_codes.h"
#include "config/switch_config.h"
#include "setup/commands.h"
#include "setup/dialog_layouts.h"
#include "switch/ring/demo_ring.h"

namespace tw::setup {

namespace {

struct SettingsDialog {
  std::uint16_t command;
  void (*run)(WorkingCopies& c, const DialogRunner& run);
};

// The lambdas capture nothing, so they convert to plain function pointers; the type of the copy
// passed selects the TransferFields overload.
const SettingsDialog kSettingsDialogs[] = {
    {cmCommParams, [](WorkingCopies& c, const DialogRunner& r) {
       RunSettingsDialog(CommParamsDialogPlan(), c.comm, r);
     }},
    {cmModemStrings, [](WorkingCopies& c, const DialogRunner& r) {
       RunSettingsDialog(ModemStringsDialogPlan(), c.modemStrings, r);
     }},
    {cmModemSpecs, [](WorkingCopies& c, const DialogRunner& r) {
       RunSettingsDialog(ModemSpecsDialogPlan(), c.HardwareFlow, r);
     }},
    {cmRingSettings, [](WorkingCopies& c, const DialogRunner& r) {
       RunSettingsDialog(RingSettingsDialogPlan(), c.ring, r);
     }},
    {cmScreenSavers, [](WorkingCopies& c, const DialogRunner& r) {
       RunSettingsDialog(ScreenSaversDialogPlan(), c.savers, r);
     }},
    {cmExitInfo, [](WorkingCopies& c, const DialogRunner& r) {
       RunSettingsDialog(ExitInfoDialogPlan(), c.exit, r);
     }},
    {cmEventSetup, [](WorkingCopies& c, const DialogRunner& r) {
       RunSettingsDialog(EventSetupDialogPlan(), c.events, r);
     }},
};

}  // namespace

// The files, speaker and clock are held by reference and must outlive the session.
SetupSession::SetupSession(const Files& files, Speaker& speaker, Clock& clock)
    : copies(CopiesFromRecord(DefaultConfig())), files_(files), speaker_(speaker), clock_(clock) {}

std::string NotSavedText(char32_t c) {
  constexpr std::size_t kBoxLine = 28;
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  std::string text = std::string("Not Saved: ") + code;
  // For U+20AC the text is 17 characters; a space and "EURO SIGN" make 27, which fits in 28.
  if (const char* name = UnicodeName(c); name && text.size() + 1 + std::strlen(name) <= kBoxLine)
    text += std::string(" ") + name;
  return text;
}

bool SetupSession::Save() {
  saveWarning_.clear();
  // Checked before the record is built, so a refusal leaves the file untouched.
  if (UnstorableCharacter()) {
    ErrorChirp();
    return false;
  }
  const TConfigRecord record = RecordFromCopies(copies);
  if (!WriteConfigRecord(files_, record)) {
    ErrorChirp();
    return false;
  }
  std::vector<std::string> warning =
      ExitCodeMeetingWarning(ExitCodeMeetings(ConvertSwitchConfig(record)));
  // Compared with the last warning given, so saving again with the same meetings stays quiet.
  if (!warning.empty() && warning != lastWarned_) saveWarning_ = lastWarned_ = warning;
  return true;
}

bool SetupSession::Load() {
  TConfigRecord record;
  // Reads into a local record, so a failure leaves the working copies unchanged.
  if (!ReadConfigRecord(files_, record)) {
    ErrorChirp();
    return false;
  }
  copies = CopiesFromRecord(record);
  return true;
}

void SetupSession::Defaults() { copies = CopiesFromRecord(DefaultConfig()); }

bool SetupSession::ConfigExists() const { return files_.Exists(kConfigFileName); }

void SetupSession::PlayDemoRing() {
  const auto& r = copies.ring;
  DemoRing(speaker_, clock_,
           {Utf8ToCp437(r.RingHighTone), Utf8ToCp437(r.RingLowTone), Utf8ToCp437(r.RingLength),
            Utf8ToCp437(r.RingDelay), Utf8ToCp437(r.HangUpRings)});
}

void SetupSession::ErrorChirp() {
  speaker_.Sound(500);
  clock_.Delay(5);
  speaker_.Sound(200);
  clock_.Delay(5);
  speaker_.NoSound();
  // Calling an empty std::function would throw, hence the test of bell_.
  if (!speaker_.Audible() && bell_) bell_();
}

// True means the command was found, even if the dialog was cancelled.
bool SetupSession::RunSettingsCommand(std::uint16_t command, const DialogRunner& run) {
  for (const auto& d : kSettingsDialogs)
    if (d.command == command) {
      d.run(copies, run);
      return true;
    }
  return false;
}

}  // namespace tw::setup
