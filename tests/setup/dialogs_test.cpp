// The settings dialogs as their layouts and working copies see them: which working copy
// each edits, that the controls line up with its fields, and what OK and Cancel do to it.
// The windows themselves are exercised in the end-to-end test.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_speaker.h"
#include "setup/commands.h"
#include "setup/dialog_layouts.h"
#include "setup/setup_session.h"
#include "setup/transfer.h"
#include "tests/support/temp_dir.h"

namespace tw::setup {
namespace {

// Each command here has to open a dialog that moves data in and out of the working copies. The
// looping tests give every command a rig of its own, so one dialog's edits cannot colour the next
// one's result.
constexpr std::uint16_t kSettingsCommands[] = {cmCommParams,   cmModemStrings, cmModemSpecs,
                                               cmRingSettings, cmScreenSavers, cmExitInfo,
                                               cmEventSetup};

// Declaration order matters: files takes its path from dir, speaker refers to clock, and session
// is built from the three members before it.
struct DialogRig {
  test::TempDir dir;
  Files files{dir.Path()};
  sim::SimClock clock;
  sim::SimSpeaker speaker{clock};
  SetupSession session{files, speaker, clock};
};

// Keeps the plan's order, so entry i pairs with values[i] of the transfer record. The pointers
// lead into plan.controls, so the plan must outlive the result.
std::vector<const ControlPlan*> DataControls(const DialogPlan& plan) {
  std::vector<const ControlPlan*> out;
  for (const auto& c : plan.controls)
    if (c.BearsData()) out.push_back(&c);
  return out;
}

// A dialog run in which the operator gives every input more characters of `fill` than its
// line takes and sets every cluster word to `word`, then ends with `end`.
DialogRunner Operator(char fill, std::uint16_t word, DialogEnd end) {
  // Captures by value, because the runner is called after Operator has returned and its parameters
  // are gone.
  return [=](const DialogPlan& plan, TransferRecord& values) {
    const auto controls = DataControls(plan);
    // Stops at the shorter of the two, so a layout that disagrees with its record is not indexed
    // past its end here; the size check in the next test reports it.
    for (std::size_t i = 0; i < values.size() && i < controls.size(); ++i) {
      if (std::holds_alternative<std::string>(values[i]))
        values[i] = std::string(controls[i]->maxLength + 5, fill);
      else
        values[i] = word;
    }
    // The values are changed even when the end is Cancelled, so a cancelled run shows whether the
    // session discards them.
    return end;
  };
}

TEST(SettingsDialogs, ControlsLineUpWithTheirWorkingCopy) {
  for (const auto command : kSettingsCommands) {
    SCOPED_TRACE(command);
    DialogRig rig;
    DialogPlan shown;
    TransferRecord given;
    ASSERT_TRUE(rig.session.RunSettingsCommand(
        command, [&](const DialogPlan& plan, TransferRecord& values) {
          // Copied out because the references are the session's; the pointers in controls then
          // lead into shown, which lasts through all three runs.
          shown = plan;
          given = values;
          return DialogEnd::Cancelled;
        }));
    const auto controls = DataControls(shown);
    // An ASSERT, since the loops below index by controls.size().
    ASSERT_EQ(controls.size(), given.size());
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const bool text = controls[i]->kind == ControlKind::InputLine;
      EXPECT_EQ(std::holds_alternative<std::string>(given[i]), text) << "control " << i;
    }
    // The working copy holds exactly what its input line can take, no more and no less.
    ASSERT_TRUE(rig.session.RunSettingsCommand(command, Operator('7', 1, DialogEnd::Accepted)));
    // A third run reads back what the second stored: a line with maxLength 3 was given eight
    // sevens and must now hold 777. Cluster words make get_if return null and are passed over.
    rig.session.RunSettingsCommand(command, [&](const DialogPlan&, TransferRecord& values) {
      for (std::size_t i = 0; i < controls.size(); ++i) {
        if (const auto* t = std::get_if<std::string>(&values[i])) {
          EXPECT_EQ(*t, std::string(controls[i]->maxLength, '7')) << "control " << i;
        }
      }
      return DialogEnd::Cancelled;
    });
  }
}

TEST(SettingsDialogs, CancelLeavesTheWorkingCopyAndOkStoresIt) {
  for (const auto command : kSettingsCommands) {
    SCOPED_TRACE(command);
    DialogRig rig;
    // A copy, not a reference, or the comparisons below would set the session's copies against
    // themselves.
    const WorkingCopies before = rig.session.copies;
    rig.session.RunSettingsCommand(command, Operator('9', 2, DialogEnd::Cancelled));
    EXPECT_EQ(rig.session.copies, before);
    rig.session.RunSettingsCommand(command, Operator('9', 2, DialogEnd::Accepted));
    // This needs each dialog to have at least one field whose default differs from a line full of
    // nines or the word 2.
    EXPECT_NE(rig.session.copies, before);
  }
}

TEST(SettingsDialogs, OnlyTheSettingsCommandsOpenOne) {
  DialogRig rig;
  for (const std::uint16_t command : {cmQuit, cmNotice, cmSupportInfo, cmSaveConfig, cmDemoRing})
    EXPECT_FALSE(rig.session.RunSettingsCommand(command, Operator('1', 0, DialogEnd::Accepted)));
}

TEST(SettingsDialogs, EventSetupEditsTheEventsInOrder) {
  DialogRig rig;
  rig.session.RunSettingsCommand(cmEventSetup, [](const DialogPlan&, TransferRecord& v) {
    // Every event takes three slots (days, hour, minute), so event n starts at 3 * (n - 1): event
    // 7 at 18, event 10 at 27 with its minute at 29. The slots after the events start at 30.
    v[3 * 6] = std::string("X X X");  // event 7's days
    v[3 * 9 + 2] = std::string("30");  // event 10's minute
    v[30] = std::uint16_t{1};          // daily shut-down
    v[33] = std::uint16_t{0};          // off hook for neither
    return DialogEnd::Accepted;
  });
  const auto& e = rig.session.copies.events;
  EXPECT_EQ(e.Events[6].Days, "X X X");
  EXPECT_EQ(e.Events[9].Minute, "30");
  EXPECT_EQ(e.DailyShutdown, 1);
  EXPECT_EQ(e.OffHookFor, 0);
}

// The last entry carries nine note lines of 64 characters, so the layout checks also meet a box
// with a long text.
std::vector<DialogPlan> AllDialogs() {
  return {NoticeDialogPlan(),      SupportInfoDialogPlan(), CommParamsDialogPlan(),
          ModemSpecsDialogPlan(),  ModemStringsDialogPlan(), RingSettingsDialogPlan(),
          ExitInfoDialogPlan(),    ScreenSaversDialogPlan(), EventSetupDialogPlan(),
          MessageBoxSpec("Options Saved"), BannerPanelSpec(),
          MessageWithNoteSpec("Options Saved", std::vector<std::string>(9, std::string(64, 'x')))};
}

TEST(DialogLayouts, LabelsFollowTheirControlAndHotKeysAreDistinct) {
  for (const auto& d : AllDialogs()) {
    SCOPED_TRACE(d.title);
    // Fresh for each dialog: a letter may serve again in another dialog, but not twice in one.
    std::set<char> hotKeys;
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
      const auto& c = d.controls[i];
      if (c.kind == ControlKind::Label) {
        // Has to stop the test at i == 0, where i - 1 would wrap round to a huge index.
        ASSERT_GT(i, 0u);
        EXPECT_TRUE(d.controls[i - 1].BearsData()) << "label " << c.texts[0];
      }
      for (const auto& text : c.texts) {
        const auto mark = text.find('~');
        if (mark == std::string::npos) continue;
        // The key is the character after the first tilde, in lower case, so "~O~K" gives o and
        // would clash with another "~o~". The cast is needed because tolower is undefined for
        // negative char values.
        const char key = static_cast<char>(std::tolower(static_cast<unsigned char>(text[mark + 1])));
        EXPECT_TRUE(hotKeys.insert(key).second) << "hot key " << key << " twice";
      }
    }
  }
}

TEST(DialogLayouts, EverySettingsDialogEndsWithCancelThenDefaultOk) {
  for (const auto& d : {CommParamsDialogPlan(), ModemSpecsDialogPlan(), ModemStringsDialogPlan(),
                        RingSettingsDialogPlan(), ExitInfoDialogPlan(), ScreenSaversDialogPlan(),
                        EventSetupDialogPlan()}) {
    SCOPED_TRACE(d.title);
    // Guards the size() - 2 below, which would wrap for a shorter list.
    ASSERT_GE(d.controls.size(), 2u);
    const auto& cancel = d.controls[d.controls.size() - 2];
    const auto& ok = d.controls.back();
    EXPECT_EQ(cancel.kind, ControlKind::Button);
    EXPECT_EQ(cancel.command, cmCancel);
    EXPECT_FALSE(cancel.isDefault);
    EXPECT_EQ(ok.command, cmOK);
    EXPECT_TRUE(ok.isDefault);
    EXPECT_EQ(ok.texts[0], "~O~K");
  }
}

TEST(DialogLayouts, ControlsStayInsideTheFrame) {
  for (const auto& d : AllDialogs()) {
    SCOPED_TRACE(d.title);
    for (const auto& c : d.controls) {
      // The limits treat bx and by as one past the last cell: in a dialog 40 wide, bx may reach
      // 39, so a control covers at most columns 1 to 38 and leaves 0 and 39 to the frame.
      EXPECT_GE(c.bounds.ax, 1);
      EXPECT_GE(c.bounds.ay, 1);
      EXPECT_LE(c.bounds.bx, d.width - 1);
      EXPECT_LE(c.bounds.by, d.height - 1);
      EXPECT_LT(c.bounds.ax, c.bounds.bx);
      EXPECT_LT(c.bounds.ay, c.bounds.by);
    }
  }
}

// The low `boxes` bits come from checked and the rest from loaded. With two boxes the mask is 3:
// loaded 0x8004 keeps its high bits and gains 0x0003, giving 0x8007, while checked 0x0006 over 0
// leaves only 0x0002.
TEST(CheckBoxes, OnlyTheBitsOfExistingBoxesChange) {
  const struct {
    std::uint16_t loaded, checked;
    std::size_t boxes;
    std::uint16_t stored;
  } cases[] = {
      {0xFFFE, 0x0001, 1, 0xFFFF},
      {0xFFFF, 0x0000, 1, 0xFFFE},
      {0x8004, 0x0003, 2, 0x8007},
      {0x8007, 0x0000, 2, 0x8004},
      {0x0000, 0x0006, 2, 0x0002},  // a box that is not there stays clear
  };
  // A failure prints the loaded word in decimal, so 0xFFFE appears as 65534.
  for (const auto& c : cases)
    EXPECT_EQ(MergeCheckBoxes(c.loaded, c.checked, c.boxes), c.stored) << c.loaded;
}

}  // namespace
}  // namespace tw::setup
