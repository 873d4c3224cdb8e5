// What the setup program does, apart from its screen: the working copies, Save, Load,
// Defaults, the demonstration ring, the error chirp, and which settings dialog edits which
// working copy. Everything from the machine comes in through the platform interfaces, so
// this runs in tests on the simulated speaker and clock and in a temporary directory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/speaker.h"
#include "setup/transfer.h"
#include "setup/working_copies.h"

namespace tw::setup {

inline constexpr auto kOptionsSaved = cp437("Options Saved");
inline constexpr auto kOptionsLoaded = cp437("Options Loaded");
inline constexpr auto kDefaultsRestored = cp437("Defaults Restored");

// The message box of a Save refused for a character the record cannot hold: "Not Saved:
// U+20AC EURO SIGN", the name left out where the box's line has no room for it.
std::string NotSavedText(char32_t c);

class SetupSession {
 public:
  SetupSession(const Files& files, Speaker& speaker, Clock& clock);

  // Writes TARNWICK.CFG from the working copies. False, after the error chirp and with
  // nothing written, when a text holds a character CP437 lacks (UnstorableCharacter) or
  // the file cannot be created. A failed write throws RuntimeError.
  bool Save();
  // The first character of the working copies' texts that the record cannot hold, if any.
  std::optional<char32_t> UnstorableCharacter() const { return FirstUnstorableCharacter(copies); }
  // The warning of the last Save, when the saved codes meet (which codes mean which
  // branches; config/configured_exit_codes.h), and only the first time in this session
  // that they meet so: empty otherwise. A warning, never a refusal.
  std::vector<std::string> TakeSaveWarning() { return std::exchange(saveWarning_, {}); }
  // Fills the working copies from TARNWICK.CFG. False, after the error chirp and with the
  // working copies as they were, when the file cannot be opened. A short file throws
  // RuntimeError 100.
  bool Load();
  void Defaults();
  // Whether TARNWICK.CFG is there to be loaded.
  bool ConfigExists() const;

  // The preview of the ring from the Ring Settings as they stand, saved or not.
  void PlayDemoRing();
  // 500 Hz for 5 ms, 200 Hz for 5 ms, then silence; where the speaker cannot be heard,
  // the terminal's bell as well, so that a failed Save or Load is never silent.
  void ErrorChirp();
  // How the terminal's bell is rung (none until the screen is there to ring it).
  void SetBell(std::function<void()> ring) { bell_ = std::move(ring); }

  // Runs the settings dialog that `command` opens on its working copy; false when the
  // command opens no settings dialog.
  bool RunSettingsCommand(std::uint16_t command, const DialogRunner& run);

  WorkingCopies copies;

 private:
  const Files& files_;
  Speaker& speaker_;
  Clock& clock_;
  std::function<void()> bell_;
  std::vector<std::string> saveWarning_, lastWarned_;
};

}  // namespace tw::setup
