#include "setup/setup_app.h"

#include <algorithm>
#include <functional>

#include "setup/banner_panel.h"
#include "setup/commands.h"
#include "setup/dialog_layouts.h"
#include "setup/setup_window.h"
#include "setup/widget_geometry.h"

namespace tw::setup {

namespace {

using finalcut::FKey;

finalcut::FString Text(const std::string& cp437Text) {
  return finalcut::FString{WidgetText(cp437Text)};
}

std::size_t ShownLength(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c != '~'; }));
}

struct MenuItem {
  std::string text;
  FKey key;              // FKey::None: no shortcut
  std::string shortcut;  // shown at the right of the item
  std::uint16_t command;
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

std::vector<Menu> MenuTable() {
  return {
      {cp437("■ ~H~alcyra ■"),
       {{cp437("~N~otice!"), FKey::None, "", cmNotice},
        {cp437("~S~upport BBS Info"), FKey::None, "", cmSupportInfo}}},
      {cp437("~S~etup Program"),
       {{cp437("~S~ave Config"), FKey::F2, cp437("F2"), cmSaveConfig},
        {cp437("~L~oad Config"), FKey::F3, cp437("F3"), cmLoadConfig},
        {cp437("~D~efaults"), FKey::F4, cp437("F4"), cmDefaults},
        // The toolkit would show this key as "Meta+X"; the status line's Alt-X quits.
        {cp437("~Q~uit"), FKey::None, cp437("Alt-X"), cmQuit}}},
      {cp437("~M~odem Configuration"),
       {{cp437("~C~ommunication Parameters"), FKey::None, "", cmCommParams},
        {cp437("~M~odem Specifications"), FKey::None, "", cmModemSpecs},
        {cp437("Modem ~I~nput Strings"), FKey::None, "", cmModemStrings}}},
      {cp437("~P~rogram Specifics"),
       {{cp437("~B~BS Event Setup"), FKey::None, "", cmEventSetup},
        {cp437("~E~xit Information"), FKey::None, "", cmExitInfo},
        {cp437("~R~ing Information"), FKey::None, "", cmRingSettings},
        {cp437("~S~creen Savers"), FKey::None, "", cmScreenSavers}}},
  };
}

// The status line as text-mode status lines drew it: " ~Alt-X~ Quit  ~F2~ Save Options ...",
// each entry's marked part in the hot-key colour. The toolkit would draw each key's own
// name followed by a dash ("Meta+X-Quit"), so this line draws itself; its keys stay the
// toolkit's status keys, which is what makes them global accelerators. The toolkit finds a
// clicked key by its own layout of those names, which is not where the entries are drawn,
// so a click is placed here too: a press and a release of the left button on one entry
// (its text and the blank on each side) run that entry's command.
class SetupStatusLine : public finalcut::FStatusBar {
 public:
  explicit SetupStatusLine(finalcut::FWidget* parent) : finalcut::FStatusBar(parent) {}

  void Add(const std::string& cp437Text, std::function<void()> action) {
    texts_.push_back(cp437Text);
    actions_.push_back(std::move(action));
  }

  void onMouseDown(finalcut::FMouseEvent* ev) override {
    pressed_ = ev->getButton() == finalcut::MouseButton::Left ? EntryAt(ev->getX()) : -1;
  }
  void onMouseUp(finalcut::FMouseEvent* ev) override {
    const int entry = pressed_;
    pressed_ = -1;
    if (ev->getButton() == finalcut::MouseButton::Left && entry >= 0 && EntryAt(ev->getX()) == entry)
      actions_[static_cast<std::size_t>(entry)]();
  }
  void onMouseMove(finalcut::FMouseEvent*) override {}

 private:
  // The entry drawn at `column` (1-based), or -1.
  int EntryAt(int column) const {
    int left = 1;
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      const int width = static_cast<int>(ShownLength(texts_[i])) + 2;
      if (column >= left && column < left + width) return static_cast<int>(i);
      left += width;
    }
    return -1;
  }

  void draw() override {
    const auto& theme = getColorTheme();
    print() << finalcut::FPoint{1, 1};
    std::size_t used = 0;
    const auto put = [&](const std::wstring& part, bool hot) {
      setColor(hot ? theme->statusbar_hotkey_fg : theme->statusbar_fg,
               hot ? theme->statusbar_hotkey_bg : theme->statusbar_bg);
      print(finalcut::FString{part});
      used += part.size();
    };
    for (const auto& entry : texts_) {
      put(L" ", false);
      bool hot = false;
      std::wstring run;
      for (const char ch : entry) {
        if (ch == '~') {
          put(run, hot);
          run.clear();
          hot = !hot;
        } else {
          run += static_cast<wchar_t>(kCp437ToUnicode[static_cast<unsigned char>(ch)]);
        }
      }
      put(run, hot);
      put(L" ", false);
    }
    if (used < getWidth()) put(std::wstring(getWidth() - used, L' '), false);
  }

  std::vector<std::string> texts_;  // CP437 with "~" marks
  std::vector<std::function<void()>> actions_;
  int pressed_ = -1;
};

struct StatusEntry {
  FKey key;
  std::string text;
  std::uint16_t command;
};

std::vector<StatusEntry> StatusTable() {
  // F10 needs no entry: the toolkit opens the menu bar on it.
  return {
      {FKey::Meta_x, cp437("~Alt-X~ Quit"), cmQuit},
      {FKey::F2, cp437("~F2~ Save Options"), cmSaveConfig},
      {FKey::F3, cp437("~F3~ Load Options"), cmLoadConfig},
      {FKey::F4, cp437("~F4~ Reset Defaults"), cmDefaults},
      {FKey::F5, cp437("~F5~ Demo Ring"), cmDemoRing},
  };
}

}  // namespace

TSetupApp::TSetupApp(const int& argc, char* argv[], SetupSession& session)
    : finalcut::FApplication(argc, argv), session_(session) {
  desktop_.setGeometry(finalcut::FPoint{1, 1}, finalcut::FSize{getDesktopWidth(), getDesktopHeight()});
  InitMenuBar();
  InitStatusLine();
  sizeNotice_ = new SizeNotice(&desktop_);
  finalcut::FWidget::setMainWidget(&desktop_);
  desktop_.show();
  // The event loop's first pass waits this long for a key before it starts the program's
  // steps; the notice should not wait for a key nobody is about to press.
  keyWait_ = finalcut::FKeyboard::getReadBlockingTime();
  finalcut::FKeyboard::setReadBlockingTime(kFirstKeyWaitMicros);
}

void TSetupApp::InitMenuBar() {
  for (const auto& m : MenuTable()) {
    auto* menu = desktop_.menus
                     .emplace_back(std::make_unique<finalcut::FMenu>(Text(m.title), &desktop_.menuBar))
                     .get();
    // The toolkit puts a key's name two columns after the longest text, flush right; a
    // shortcut it does not name itself is written into its item's text at that place.
    std::size_t widest = 0;
    for (const auto& i : m.items)
      widest = std::max(widest, ShownLength(i.text) + (i.shortcut.empty() ? 0 : 2 + i.shortcut.size()));
    for (const auto& i : m.items) {
      finalcut::FMenuItem* item;
      if (i.key != FKey::None) {
        item = new finalcut::FMenuItem(i.key, Text(i.text), menu);
      } else if (!i.shortcut.empty()) {
        const std::size_t gap = widest - ShownLength(i.text) - i.shortcut.size();
        item = new finalcut::FMenuItem(Text(i.text + std::string(gap, ' ') + i.shortcut), menu);
      } else {
        item = new finalcut::FMenuItem(Text(i.text), menu);
      }
      const std::uint16_t command = i.command;
      item->addCallback("clicked", [this, command] { Dispatch(command); });
    }
  }
}

void TSetupApp::InitStatusLine() {
  auto* line = new SetupStatusLine(&desktop_);
  for (const auto& e : StatusTable()) {
    const std::uint16_t command = e.command;
    line->Add(e.text, [this, command] { Dispatch(command); });
    auto* key = new finalcut::FStatusKey(e.key, Text(e.text), line);
    key->addCallback("activate", [this, command] { Dispatch(command); });
  }
}

void TSetupApp::processExternalUserEvent() {
  if (started_) return;
  started_ = true;
  FitToTerminal();
  finalcut::FKeyboard::setReadBlockingTime(keyWait_);
  StartSteps();
  ready_ = true;
}

void TSetupApp::Dispatch(std::uint16_t command) {
  // The menu's and the status line's keys are the toolkit's global accelerators, which it
  // also fires while a modal window is up, and a click on the status line works there too.
  // Commands run one at a time: none while the notice, a settings dialog or a message box
  // is open, nor before the start is through.
  if (!ready_ || SetupWindow::ModalOpen()) return;
  if (command == cmQuit) quit();
  else HandleEvent(command);
}

void TSetupApp::onResize(finalcut::FResizeEvent* ev) {
  finalcut::FApplication::onResize(ev);
  FitToTerminal();
}

void TSetupApp::FitToTerminal() {
  // The menu bar is drawn over every window, so it gives way to the notice.
  if (sizeNotice_->Check()) {
    desktop_.menuBar.hide();
    return;
  }
  if (!desktop_.menuBar.isShown()) desktop_.menuBar.show();
  // The windows are centred on the desktop as it is now, as they were when they opened.
  const int columns = static_cast<int>(getDesktopWidth());
  const int rows = static_cast<int>(getDesktopHeight()) - 2;
  if (auto* dialogs = getDialogList()) {
    for (auto* d : *dialogs) {
      auto* window = dynamic_cast<SetupWindow*>(d);
      if (!window) continue;
      const Place p = Centred({0, 0, static_cast<int>(window->getWidth()),
                               static_cast<int>(window->getHeight())},
                              columns, rows, 2);
      window->setPos(finalcut::FPoint{p.x, p.y});
    }
  }
}

void TSetupApp::StartSteps() {
  session_.Defaults();
  InsertBannerPanel();
  RunInformationDialog(cmNotice);
  if (session_.ConfigExists()) HandleEvent(cmLoadConfig);
}

void TSetupApp::InsertBannerPanel() {
  // Not modal, so it stays behind the dialogs for as long as the program runs. The toolkit
  // deletes a non-modal window when it is closed, so it lives on the heap, owned by the
  // desktop until then.
  auto* panel = new BannerPanel(&desktop_);
  panel->show();
}

void TSetupApp::ShowMessageBox(const std::string& cp437Text) {
  SetupWindow box(MessageBoxSpec(cp437Text), &desktop_);
  (void)box.Run();
}

void TSetupApp::RunInformationDialog(std::uint16_t command) {
  SetupWindow dialog(command == cmNotice ? NoticeDialogPlan() : SupportInfoDialogPlan(), &desktop_);
  (void)dialog.Run();
}

bool TSetupApp::HandleEvent(std::uint16_t command) {
  switch (command) {
    case cmNotice:
    case cmSupportInfo:
      RunInformationDialog(command);
      return true;
    case cmSaveConfig:
      if (session_.Save()) {
        const std::vector<std::string> warning = session_.TakeSaveWarning();
        if (warning.empty()) {
          ShowMessageBox(kOptionsSaved);
        } else {
          SetupWindow box(MessageWithNoteSpec(kOptionsSaved, warning), &desktop_);
          (void)box.Run();
        }
      } else if (const auto c = session_.UnstorableCharacter()) {
        ShowMessageBox(NotSavedText(*c));
      }
      return true;
    case cmLoadConfig:
      if (session_.Load()) ShowMessageBox(kOptionsLoaded);
      return true;
    case cmDefaults:
      session_.Defaults();
      ShowMessageBox(kDefaultsRestored);
      return true;
    case cmDemoRing:
      session_.PlayDemoRing();
      return true;
    default:
      return session_.RunSettingsCommand(command, WindowRunner(&desktop_));
  }
}

}  // namespace tw::setup
