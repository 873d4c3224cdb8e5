/*
 * Builds every setup window as plain data: each function fills a fresh DialogPlan and returns it
 * by value, so no state is shared between calls and nothing here touches the terminal. The small
 * helpers at the top put their arguments into the right ControlPlan fields, and the plan functions
 * list the results in insertion order. That order is the contract with the code that reads the
 * plan, since it decides Tab order, which control a label belongs to, and which field each data
 * control gets. Moving an entry therefore changes behaviour even when its rectangle stays the
 * same.
 */
#include "setup/dialog_layouts.h"

#include <utility>

#include "platform/cp437.h"
#include "setup/commands.h"
#include "setup/working_copies.h"

namespace tw::setup {

namespace {

using Texts = std::vector<std::string>;

ControlPlan StaticText(TRect r, Texts lines) { return {ControlKind::StaticText, r, std::move(lines)}; }
ControlPlan Label(TRect r, std::string text) { return {ControlKind::Label, r, {std::move(text)}}; }
// Texts stay empty, as the content comes from the working copy. The limit on the length is
// separate from the box's width, so changing one does not change the other.
ControlPlan InputLine(TRect r, std::size_t maxLength) {
  return {ControlKind::InputLine, r, {}, maxLength};
}
ControlPlan RadioButtons(TRect r, Texts items) { return {ControlKind::RadioButtons, r, std::move(items)}; }
ControlPlan CheckBoxes(TRect r, Texts items) { return {ControlKind::CheckBoxes, r, std::move(items)}; }
// The 0 fills maxLength, which a button does not use; without it the command would land in that
// field, because the members are initialised by position.
ControlPlan Button(TRect r, std::string title, std::uint16_t command, bool isDefault) {
  return {ControlKind::Button, r, {std::move(title)}, 0, command, isDefault};
}

// Every settings dialog ends with these two, Cancel first.
void AddCancelOk(DialogPlan& d, TRect cancel, TRect ok) {
  // Appended last, so both buttons follow all of the dialog's controls. Cancel comes before OK in
  // Tab order although the callers place it to the right of OK or below it; only OK is the
  // default.
  d.controls.push_back(Button(cancel, cp437("Cancel"), cmCancel, false));
  d.controls.push_back(Button(ok, cp437("~O~K"), cmOK, true));
}

// Marks one line only, and the mark has to be its first byte. Joining at run time also keeps the
// \x03 escape apart from the text: within one literal, a following letter such as C would be read
// as another hex digit.
std::string Centred(std::string line) { return "\x03" + line; }

}  // namespace

DialogPlan NoticeDialogPlan() {
  DialogPlan d{cp437("NOTICE!"), 65, 16, {}};
  // One running text split over three controls. The first block's six lines fill rows 1 to 6, the
  // next starts on row 7 and the last on row 10, so a line added to one block means moving those
  // after it.
  d.controls = {
      StaticText({2, 1, 64, 9},
                 {"", Centred(cp437("WARRANTY and DISCLAIMER")), "",
                  cp437("This  software  is  provided  AS IS without any expressed or"),
                  cp437("implied warranties whatsoever. No warranty of fitness for  a"),
                  cp437("particular  purpose  is offered. The author of this software")}),
      StaticText({2, 7, 64, 12},
                 {cp437("cannot be held responsible for DIRECT, INDIRECT  INCIDENTAL,"),
                  cp437("CONSEQUENTIAL,  or  ANY OTHER damages due to your ability or"),
                  cp437("inability to use this software, even if the author has  been")}),
      StaticText({2, 10, 64, 15},
                 {cp437("advised of the possibility of such damages. The user assumes"),
                  cp437("full responsibility for the use of this software.           ")}),
      Button({22, 13, 43, 15}, cp437("Warranty Accepted"), cmOK, true),
  };
  return d;
}

DialogPlan SupportInfoDialogPlan() {
  DialogPlan d{cp437("Support BBS Information"), 64, 20, {}};
  // Each block ends on the row where the next begins. The last one reaches down past the button's
  // top at row 15, but its text is on row 14, clear of it.
  d.controls = {
      StaticText({2, 1, 63, 5},
                 {"", Centred(cp437("Tarnwick v1.6 Support")), "",
                  cp437("Questions, problem reports and ideas for Tarnwick are welcome")}),
      StaticText({2, 5, 63, 10},
                 {cp437("on the support BBS. Call it with any modem up to 57600 bps,"),
                  cp437("8 data bits, no parity and 1 stop bit, and leave a message in"),
                  cp437("the Tarnwick conference. New versions of the switch and of"),
                  cp437("this setup program are posted in its file area as soon as"),
                  cp437("they are released.")}),
      StaticText({2, 10, 63, 13},
                 {"", cp437("When you report a problem, please say which version you run,"),
                  cp437("which modem you use and what the switch showed on its screen.")}),
      StaticText({2, 13, 63, 18}, {"", cp437("Thank you for using Tarnwick.")}),
      Button({41, 15, 52, 17}, cp437("~O~K"), cmOK, true),
  };
  return d;
}

DialogPlan CommParamsDialogPlan() {
  DialogPlan d{cp437("Comm Paramaters"), 33, 20, {}};
  // A radio button box is as high as its number of items: six rates from row 10 give a bottom of
  // 16. Adding a choice means growing the box and checking what lies below.
  d.controls = {
      RadioButtons({3, 3, 15, 7}, {cp437("1"), cp437("2"), cp437("3"), cp437("4")}),
      Label({2, 2, 10, 3}, cp437("~P~orts")),
      RadioButtons({3, 10, 15, 16}, {cp437("1200"), cp437("2400"), cp437("9600"),
                                     cp437("19200"), cp437("38400"), cp437("57600")}),
      Label({2, 9, 12, 10}, cp437("~B~aud Rates")),
      RadioButtons({18, 3, 30, 8},
                   {cp437("None"), cp437("Even"), cp437("Odd"), cp437("Mark"), cp437("Space")}),
      Label({17, 2, 30, 3}, cp437("P~a~rity")),
      RadioButtons({18, 10, 30, 12}, {cp437("7"), cp437("8")}),
      Label({17, 9, 30, 10}, cp437("~D~ata Bits")),
      RadioButtons({18, 14, 30, 16}, {cp437("1"), cp437("2")}),
      Label({17, 13, 30, 14}, cp437("~S~top Bits")),
  };
  AddCancelOk(d, {18, 17, 29, 19}, {3, 17, 14, 19});
  return d;
}

DialogPlan ModemSpecsDialogPlan() {
  DialogPlan d{cp437("Modem Specifications"), 39, 11, {}};
  d.controls = {
      CheckBoxes({3, 3, 19, 4}, {cp437("CTS/RTS")}),
      Label({2, 2, 19, 3}, cp437("~H~ardware")),
  };
  AddCancelOk(d, {21, 8, 32, 10}, {6, 8, 17, 10});
  return d;
}

DialogPlan ModemStringsDialogPlan() {
  DialogPlan d{cp437("Modem Input Strings"), 46, 17, {}};
  // The four pairs repeat every three rows, with the label one row above its input but listed
  // after it.
  d.controls = {
      InputLine({3, 3, 43, 4}, kModemStringCapacity),
      Label({2, 2, 43, 3}, cp437("Modem ~I~nit String")),
      InputLine({3, 6, 43, 7}, kModemStringCapacity),
      Label({2, 5, 43, 6}, cp437("Modem ~A~nswer String")),
      InputLine({3, 9, 43, 10}, kModemStringCapacity),
      Label({2, 8, 43, 9}, cp437("Modem O~f~f Hook String")),
      InputLine({3, 12, 43, 13}, kModemStringCapacity),
      Label({2, 11, 43, 12}, cp437("Modem ~H~ang Up String")),
  };
  AddCancelOk(d, {24, 14, 35, 16}, {10, 14, 21, 16});
  return d;
}

DialogPlan RingSettingsDialogPlan() {
  DialogPlan d{cp437("Ring Settings"), 26, 19, {}};
  // Listed down the left column and then down the right, not row by row, so Length comes before
  // Carrier in both Tab and field order. The check box has no label; its hot key is in its own
  // item text.
  d.controls = {
      InputLine({3, 3, 10, 4}, kToneCapacity),
      Label({2, 2, 7, 3}, cp437("~H~igh")),
      InputLine({3, 6, 10, 7}, kToneCapacity),
      Label({2, 5, 6, 6}, cp437("~L~ow")),
      InputLine({3, 9, 7, 10}, kRingLengthCapacity),
      Label({2, 8, 9, 9}, cp437("L~e~ngth")),
      InputLine({14, 3, 18, 4}, kCarrierWaitCapacity),
      Label({13, 2, 21, 3}, cp437("~C~arrier")),
      InputLine({14, 6, 20, 7}, kRingDelayCapacity),
      Label({13, 5, 19, 6}, cp437("~D~elay")),
      InputLine({14, 9, 18, 10}, kHangUpRingsCapacity),
      Label({13, 8, 21, 9}, cp437("H~a~ng Up")),
      CheckBoxes({3, 12, 23, 13}, {cp437("~M~ute On Start")}),
  };
  AddCancelOk(d, {13, 15, 24, 17}, {1, 15, 12, 17});
  return d;
}

DialogPlan ExitInfoDialogPlan() {
  DialogPlan d{cp437("Exit Information"), 40, 11, {}};
  d.controls = {
      InputLine({3, 3, 9, 4}, kExitCodeModifierCapacity),
      Label({2, 2, 22, 3}, cp437("Exit Code ~M~odifier")),
      InputLine({3, 6, 37, 7}, kPleaseWaitCapacity),
      Label({2, 5, 26, 6}, cp437("Please ~W~ait Statement")),
  };
  AddCancelOk(d, {23, 8, 34, 10}, {5, 8, 16, 10});
  return d;
}

DialogPlan ScreenSaversDialogPlan() {
  DialogPlan d{cp437("Screen Savers"), 40, 17, {}};
  d.controls = {
      // In SaverIndex order: the switch's saver number is the index plus one.
      RadioButtons({3, 3, 23, 15},
                   {cp437("Default"), cp437("Random Cursor"), cp437("Hyperspace"), cp437("Pong"),
                    cp437("Raindrops"), cp437("Bugs"), cp437("Bouncing Balls"), cp437("Lines"),
                    cp437("Swirly"), cp437("Rockets"), cp437("Dots"), cp437("Random")}),
      Label({2, 2, 12, 3}, cp437("~S~election")),
      InputLine({26, 3, 31, 4}, kSaverDelayCapacity),
      Label({25, 2, 31, 3}, cp437("~D~elay")),
      InputLine({26, 6, 31, 7}, kInfoDelayCapacity),
      Label({25, 5, 36, 6}, cp437("~I~nfo Delay")),
      CheckBoxes({26, 8, 37, 9}, {cp437("~C~lock")}),
  };
  AddCancelOk(d, {25, 13, 36, 15}, {25, 10, 36, 12});
  return d;
}

DialogPlan EventSetupDialogPlan() {
  DialogPlan d{cp437("Event Data Setup"), 70, 15, {}};
  // Refers to the plan's own list, so the buttons AddCancelOk adds to d follow everything pushed
  // through c.
  auto& c = d.controls;
  // Two columns of five events. Each heading starts in the column of the inputs under it,
  // and an input shows its text from its second column, so the heading's leading blank
  // puts each weekday letter over its text column.
  struct Column {
    int firstEvent, labelX, daysX, hourX;
  };
  // The right half is the left one moved by 33 columns. Event 8 has k = 2 in the second column:
  // row 5, label at 36, days at 47, time inputs at 58 and 63 with the colon at 62.
  const Column columns[] = {{1, 3, 14, 25}, {6, 36, 47, 58}};
  const std::string eventLabels[] = {
      cp437("Event #~1~"), cp437("Event #~2~"), cp437("Event #~3~"), cp437("Event #~4~"),
      cp437("Event #~5~"), cp437("Event #~6~"), cp437("Event #~7~"), cp437("Event #~8~"),
      cp437("Event #~9~"), cp437("Event #1~0~")};
  for (const auto& col : columns) {
    c.push_back(StaticText({col.daysX, 2, col.daysX + 8, 3}, {cp437(" SMTWTFS")}));
    c.push_back(StaticText({col.hourX, 2, col.hourX + 8, 3}, {cp437(" Runtime")}));
    for (int k = 0; k < 5; ++k) {
      // Events count from 1 and eventLabels from 0, hence the event - 1 below. Even the wider
      // label of event 10 ends before column 46, one column short of its days input at 47.
      const int event = col.firstEvent + k;
      const int y = 3 + k;
      // "Event #10" is one character longer than the others.
      const int labelRight = col.labelX + (event == 10 ? 10 : 9);
      // Each event adds three data controls: days, then the two halves of the time. Event e thus
      // starts at data position 3 * (e - 1), counted from 0; labels, headings and colons do not
      // count. The label directly follows the days input so that it belongs to it and not to the
      // time.
      c.push_back(InputLine({col.daysX, y, col.daysX + 9, y + 1}, kDaysCapacity));
      c.push_back(Label({col.labelX, y, labelRight, y + 1}, eventLabels[event - 1]));
      c.push_back(InputLine({col.hourX, y, col.hourX + 4, y + 1}, kTimeCapacity));
      c.push_back(StaticText({col.hourX + 4, y, col.hourX + 5, y + 1}, {cp437(":")}));
      c.push_back(InputLine({col.hourX + 5, y, col.hourX + 9, y + 1}, kTimeCapacity));
    }
  }
  c.push_back(CheckBoxes({3, 10, 24, 11}, {cp437("Daily Shut Down")}));
  c.push_back(Label({2, 9, 24, 10}, cp437("~S~hut Down Info")));
  c.push_back(InputLine({26, 10, 30, 11}, kTimeCapacity));
  // Has to stand between the two time inputs, so that it belongs to the first of them.
  c.push_back(Label({26, 9, 34, 10}, cp437("~R~untime")));
  c.push_back(StaticText({30, 10, 31, 11}, {cp437(":")}));
  c.push_back(InputLine({31, 10, 35, 11}, kTimeCapacity));
  // One data control with two items, laid out on a single row, unlike the radio button boxes with
  // a row for each item.
  c.push_back(CheckBoxes({37, 10, 66, 11}, {cp437("Event(s)"), cp437("Local BBS")}));
  c.push_back(Label({37, 9, 66, 10}, cp437("Off ~H~ook For")));
  AddCancelOk(d, {39, 12, 50, 14}, {24, 12, 35, 14});
  return d;
}

DialogPlan MessageBoxSpec(const std::string& text) {
  DialogPlan d{cp437("Message"), 30, 7, {}};
  // The text is already CP437, so it is not converted again. It gets a single row of 28 columns,
  // and the leading empty line puts it on row 2, above the button.
  d.controls = {
      StaticText({1, 1, 29, 6}, {"", Centred(text)}),
      Button({9, 4, 20, 6}, cp437("~O~K"), cmOK, true),
  };
  return d;
}

DialogPlan MessageWithNoteSpec(const std::string& text, const std::vector<std::string>& lines) {
  // Counts the note lines plus two, and the other vertical sizes follow from it. With four lines,
  // rows is 6: the height is 12, the seven texts fill rows 1 to 7, row 8 stays blank and the
  // button takes rows 9 and 10, just above the frame. With no lines the box still holds the text
  // and its button.
  const int rows = static_cast<int>(lines.size()) + 2;
  DialogPlan d{cp437("Message"), 70, rows + 6, {}};
  Texts all = {"", Centred(text), ""};
  all.insert(all.end(), lines.begin(), lines.end());
  d.controls = {
      StaticText({2, 1, 68, rows + 2}, all),
      Button({29, rows + 3, 40, rows + 5}, cp437("~O~K"), cmOK, true),
  };
  return d;
}

DialogPlan BannerPanelSpec() {
  DialogPlan d{"", 39, 9, {}};
  // No button and no data control, so the panel neither sends a command nor takes a value.
  d.controls = {StaticText({1, 1, 38, 8}, {"", Centred(cp437("Tarnwick v1.6 Setup Program"))})};
  return d;
}

}  // namespace tw::setup
