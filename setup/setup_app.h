// TSetupApp: the setup program on the widget toolkit's application. The toolkit's own
// screen set-up, event loop and F10 menu access stay as they are; the program adds its menu
// bar (InitMenuBar), its status line (InitStatusLine) and its commands (HandleEvent), the
// banner panel on the desktop and the message box of Save, Load and Defaults.
//
// The start of the program (defaults, banner panel, notice, the first Load when the file
// is there) runs on the first pass of the event loop, so that the notice is a modal window
// over the finished screen.
#pragma once

#include <final/final.h>

#include <cstdint>
#include <memory>
#include <vector>
#include <string>

#include "setup/setup_session.h"
#include "setup/size_notice.h"

namespace tw::setup {

// The full-screen widget under everything: holds the menu bar and the status line, and
// the windows sit on it.
class SetupDesktop : public finalcut::FWidget {
 public:
  explicit SetupDesktop(finalcut::FWidget* parent) : finalcut::FWidget(parent) {}

  finalcut::FMenuBar menuBar{this};
  // A pull-down menu puts an item of its own (a member of the menu) on the bar, so the
  // menus must go before the bar does: the bar would otherwise delete that member as one of
  // its children. Declared after the bar, they are destroyed first.
  std::vector<std::unique_ptr<finalcut::FMenu>> menus;
};

class TSetupApp : public finalcut::FApplication {
 public:
  TSetupApp(const int& argc, char* argv[], SetupSession& session);

  // Runs command 101..115 and returns true; false for any other number.
  bool HandleEvent(std::uint16_t command);

 protected:
  void processExternalUserEvent() override;
  void onResize(finalcut::FResizeEvent* ev) override;

 private:
  void InitMenuBar();
  void InitStatusLine();
  void StartSteps();
  void ShowMessageBox(const std::string& cp437Text);
  void InsertBannerPanel();
  void FitToTerminal();
  void RunInformationDialog(std::uint16_t command);
  // A command from the menu bar or the status line.
  void Dispatch(std::uint16_t command);

  SetupSession& session_;
  SetupDesktop desktop_{this};
  SizeNotice* sizeNotice_ = nullptr;  // owned by the desktop
  bool started_ = false;
  bool ready_ = false;  // the start steps are through
  // The toolkit's wait for a key in an idle pass, put back once the first pass is over.
  static constexpr std::uint64_t kFirstKeyWaitMicros = 1000;
  std::uint64_t keyWait_ = 0;
};

}  // namespace tw::setup
