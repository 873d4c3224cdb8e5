// A serial tty (or a link to one) through termios. The port's speed and character format are
// the operator's, set with stty: open leaves them exactly as found and changes only what the
// switch needs. Input and output become raw by clearing iflag, oflag and lflag bits alone
// (cfmakeraw would also rewrite CSIZE and parity), but for PARMRK, which goes on so that a
// break received can be told from a NUL (tty_marks.h; the marks are taken out again before
// anyone sees the bytes, and a break reads as the NUL it was unless someone asks for breaks
// with OnBreak); CLOCAL and CREAD go on, so open never
// waits for a carrier and a lost carrier sends no SIGHUP; HUPCL goes off, so DTR stays up
// after close and the BBS inherits the call. DTR and RTS are raised at open and before every
// byte; DCD and CTS are read from the modem lines. Close puts back the termios found at
// open, all but HUPCL, which stays off. A line without modem-control lines (a pseudo-
// terminal) reads as CTS present and DCD absent. A line that fails (a read or write error,
// a hang-up, the far end of a pseudo-terminal gone, the device node removed or replaced)
// reads as DCD absent from then on, takes no more bytes and says so through Failed; the
// switch goes on. A failure, and every move of DCD or CTS (carrier_watch.h), is news on
// NewsFd, so whoever relays the line sleeps until something happens. The UUCP lock may be
// shared with the opener, which keeps it while the line is away; the lock goes with its last
// holder. So may the modes of the first open: a line opened again after a loss gets them
// back (a USB modem plugged in again comes up at its driver's default speed), and close puts
// those back. Settings the switch is told to apply (rate, parity, data and stop bits) become
// the modes close leaves, so the BBS that takes the line next finds them.
#include "platform/linux/tty_line.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/linux/carrier_watch.h"
#include "platform/linux/device_flock.h"
#include "platform/linux/line_backends.h"
#include "platform/linux/line_failure.h"
#include "platform/linux/line_news.h"
#include "platform/linux/line_reader.h"
#include "platform/linux/tty_marks.h"
#include "platform/linux/uucp_lock.h"

namespace tw::linux_platform {

struct TtyModes {
  termios modes;
};

namespace {

// The termios bits raw mode clears: no input translation, no software flow control by the
// kernel (XON and XOFF must reach the driver), no output processing, no echo, no line
// editing, no signals from the line.
constexpr tcflag_t kRawClearedIflag =
    IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | IMAXBEL;
constexpr tcflag_t kRawClearedOflag = OPOST;
constexpr tcflag_t kRawClearedLflag =
    ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ECHOPRT | ICANON | ISIG | IEXTEN;

// How long close waits for bytes still queued (the banner to a data caller) to leave before
// the found modes come back.
constexpr long kDrainLimitMs = 2000;
// How long one byte may wait for room in the output queue.
constexpr int kWriteRoomLimitMs = 1000;
// How often Failed looks whether the device node is still the one opened.
constexpr auto kNodeCheckEvery = std::chrono::milliseconds(500);

termios RawFrom(const termios& found) {
  termios t = found;
  t.c_iflag &= ~kRawClearedIflag;
  t.c_oflag &= ~kRawClearedOflag;
  t.c_lflag &= ~kRawClearedLflag;
  t.c_iflag |= PARMRK;  // with IGNBRK and BRKINT off: a break is FF 00 00, a data FF is FF FF
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~HUPCL;
  t.c_cc[VMIN] = 1;  // poll wakes for every byte
  t.c_cc[VTIME] = 0;
  return t;
}

// The modem lines as the driver sees them, from TIOCM_* in one place.
ModemLines FromModemBits(int bits) {
  return {(bits & TIOCM_CD) != 0, (bits & TIOCM_CTS) != 0};
}
constexpr ModemLines kNoModemLines{false, true};

speed_t SpeedOf(unsigned baud) {
  switch (baud) {
    case 300: return B300;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

constexpr tcflag_t kFormatBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

tcflag_t FormatOf(const LineSettings& settings) {
  tcflag_t bits = settings.dataBits == 7 ? CS7 : CS8;
  if (settings.stopBits == 2) bits |= CSTOPB;
  switch (settings.parity) {
    case LineSettings::Parity::None: break;
    case LineSettings::Parity::Even: bits |= PARENB; break;
    case LineSettings::Parity::Odd: bits |= PARENB | PARODD; break;
    case LineSettings::Parity::Mark: bits |= PARENB | CMSPAR | PARODD; break;
    case LineSettings::Parity::Space: bits |= PARENB | CMSPAR; break;
  }
  return bits;
}

std::string Reason(const std::string& path, const char* what, int error) {
  return path + ": " + what + " (" + std::strerror(error) + ")";
}

// An open the user may not make: the device the path leads to, its group, and what to do.
// A serial port is the group's (dialout on Debian), so joining it is the usual remedy.
std::string PermissionReason(const std::string& path) {
  std::string device = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    device = real;
    std::free(real);
  }
  std::string named = device == path ? path : device + " (" + path + ")";
  struct stat st {};
  std::string groupName;
  if (::stat(device.c_str(), &st) == 0) {
    if (const struct group* g = ::getgrgid(st.st_gid)) groupName = g->gr_name;
    else groupName = std::to_string(st.st_gid);
  }
  named += ": permission denied";
  if (groupName.empty() || groupName == "root")
    return named + "; give the device a group of its own (a udev rule) and add the user to it";
  return named + "; add the user to group " + groupName + " (adduser USER " + groupName +
         ") and log in again";
}

// The device a path names now, or 0 when there is none.
dev_t DeviceOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) ? st.st_rdev : 0;
}

bool HoldsLockFor(const UucpLock& lock, const std::string& path) {
  const std::string name = "/" + LockFileName(path);
  const std::string& held = lock.Path();
  return held.size() >= name.size() && held.compare(held.size() - name.size(), name.size(), name) == 0;
}

class TtyLine : public LineBackend {
 public:
  TtyLine(std::string path, int fd, const termios& found, std::shared_ptr<UucpLock> lock)
      : path_(std::move(path)), fd_(fd), found_(found), lock_(std::move(lock)),
        device_(DeviceOf(path_)) {}
  ~TtyLine() override { Close(); }

  void Start(ReceiveHandler handler) override {
    StartBlocks([handler = std::move(handler)](const std::uint8_t* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) handler(bytes[i]);
    });
  }

  void StartBlocks(BlockHandler handler) override {
    if (fd_ < 0) return;
    handler_ = std::move(handler);
    const bool started = reader_.Start(
        fd_, [this](const std::uint8_t* bytes, std::size_t n) { Unmark(bytes, n); },
        [this](int error) {
          failure_.Set(error ? LineFailure::WithError("the tty failed", error)
                             : "the tty was hung up");
          news_.Post();
        });
    if (!started) failure_.Set("no thread to read the line");
  }

  void OnBreak(std::function<void()> tell) override { onBreak_ = std::move(tell); }

  void RaiseDtrRts() override {
    if (fd_ < 0 || failure_.Failed()) return;
    int bits = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &bits);  // a pseudo-terminal has no such lines: nothing to raise
  }

  void DropDtr() override {
    if (fd_ < 0 || failure_.Failed()) return;
    int bits = TIOCM_DTR;
    ::ioctl(fd_, TIOCMBIC, &bits);
  }

  void SendBreak() override {
    if (fd_ >= 0 && !failure_.Failed()) ::tcsendbreak(fd_, 0);
  }

  bool TransmitterEmpty() override {
    if (fd_ < 0 || failure_.Failed()) return true;
    pollfd p{fd_, POLLOUT, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
  }

  void Send(std::uint8_t byte) override {
    if (fd_ < 0 || failure_.Failed()) return;
    for (int attempt = 0; attempt < 2; ++attempt) {
      const ssize_t n = ::write(fd_, &byte, 1);
      if (n == 1) return;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, kWriteRoomLimitMs);
        continue;
      }
      failure_.Set(LineFailure::WithError("cannot write to the tty", n < 0 ? errno : EIO));
      return;
    }
    // No room for a second: the byte is lost, as on a UART that was never emptied.
  }

  // What the driver's output queue takes now; the rest waits for WritableFd.
  std::size_t SendBlock(const std::uint8_t* bytes, std::size_t n) override {
    if (fd_ < 0 || failure_.Failed()) return 0;
    for (;;) {
      const ssize_t written = ::write(fd_, bytes, n);
      if (written >= 0) return static_cast<std::size_t>(written);
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return 0;
      failure_.Set(LineFailure::WithError("cannot write to the tty", errno));
      news_.Post();
      return 0;
    }
  }

  int WritableFd() override { return fd_; }
  // The modem lines are watched from the first ask on: only a relay waits for news.
  int NewsFd() override {
    if (!watching_ && fd_ >= 0) {
      watching_ = true;
      carrier_.Start(fd_, [this] { news_.Post(); });
    }
    return news_.Fd();
  }
  void TakeNews() override { news_.Take(); }
  void OnNews(std::function<void()> tell) override { news_.OnPost(std::move(tell)); }

  bool OutputDrained() override {
    if (fd_ < 0 || failure_.Failed()) return true;
    int queued = 0;
    return ::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0;
  }

  ModemLines Lines() override {
    if (fd_ < 0 || failure_.Failed()) return kNoModemLines;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) return kNoModemLines;
    return FromModemBits(bits);
  }

  void Close() override {
    if (fd_ < 0) return;
    reader_.Stop();
    carrier_.Stop();
    DrainOutput();
    termios back = found_;
    back.c_cflag &= ~HUPCL;
    ::tcsetattr(fd_, TCSANOW, &back);
    ::close(fd_);
    fd_ = -1;
    lock_.reset();  // the last holder lets it go: now the BBS may take the port
  }

  // A device unplugged hangs the tty up, which the reader sees; a node removed or made anew
  // for another device is looked for here, now and then.
  bool Failed() override {
    if (failure_.Failed()) return true;
    if (fd_ < 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastNodeCheck_ < kNodeCheckEvery) return false;
    lastNodeCheck_ = now;
    if (DeviceOf(path_) != device_)
      failure_.Set("the device is gone, or its name now leads to another device");
    return failure_.Failed();
  }

  std::string FailureReason() override { return failure_.Reason(); }

  bool ApplySettings(const LineSettings& settings, std::string* why) override {
    const speed_t speed = SpeedOf(settings.baud);
    if (speed == B0) {
      if (why) *why = path_ + ": no such rate as " + std::to_string(settings.baud) + " bps";
      return false;
    }
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) {
      if (why) *why = Reason(path_, "cannot read the line's modes", errno);
      return false;
    }
    t.c_cflag = (t.c_cflag & ~kFormatBits) | FormatOf(settings);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    // tcsetattr succeeds when any part was taken: what the driver kept is read back.
    termios kept{};
    if (::tcsetattr(fd_, TCSANOW, &t) != 0 || ::tcgetattr(fd_, &kept) != 0) {
      if (why) *why = Reason(path_, "cannot set the line's rate and format", errno);
      return false;
    }
    if (::cfgetospeed(&kept) != speed || (kept.c_cflag & kFormatBits) != FormatOf(settings)) {
      if (why) *why = path_ + ": the device did not take the rate or the format";
      return false;
    }
    found_.c_cflag = (found_.c_cflag & ~kFormatBits) | FormatOf(settings);
    ::cfsetispeed(&found_, speed);
    ::cfsetospeed(&found_, speed);
    return true;
  }

 private:
  // On the reader thread: the marked bytes of one read, handed on as data and breaks in the
  // order they came.
  void Unmark(const std::uint8_t* bytes, std::size_t n) {
    unmarked_.clear();
    breaks_.clear();
    marks_.Decode(bytes, n, unmarked_, breaks_);
    const auto* data = reinterpret_cast<const std::uint8_t*>(unmarked_.data());
    std::size_t from = 0;
    for (const std::size_t at : breaks_) {
      if (at > from) handler_(data + from, at - from);
      from = at;
      if (onBreak_) {
        onBreak_();
      } else {
        const std::uint8_t nul = 0;
        handler_(&nul, 1);
      }
    }
    if (unmarked_.size() > from) handler_(data + from, unmarked_.size() - from);
  }

  void DrainOutput() {
    if (failure_.Failed()) return;
    for (long waited = 0; waited < kDrainLimitMs; waited += 10) {
      int queued = 0;
      if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued == 0) return;
      const timespec step{0, 10 * 1000 * 1000};
      ::nanosleep(&step, nullptr);
    }
  }

  std::string path_;
  int fd_;
  termios found_;
  BlockHandler handler_;
  std::function<void()> onBreak_;
  TtyMarkDecoder marks_;  // the reader thread's, with the two below
  std::string unmarked_;
  std::vector<std::size_t> breaks_;
  LineReader reader_;
  CarrierWatch carrier_;
  bool watching_ = false;
  LineNews news_;
  std::shared_ptr<UucpLock> lock_;
  dev_t device_;
  std::chrono::steady_clock::time_point lastNodeCheck_ = std::chrono::steady_clock::now();
  LineFailure failure_;
};

}  // namespace

std::unique_ptr<LineBackend> OpenTtyLineLockedIn(const std::string& path,
                                                 const std::vector<std::string>& lockDirectories,
                                                 std::string* why, SharedUucpLock* keep,
                                                 SharedTtyModes* firstModes, bool* held) {
  std::string reason;
  if (::access(path.c_str(), F_OK) != 0) {
    if (why) *why = Reason(path, "cannot open the serial line", errno);
    return nullptr;
  }
  // The lock comes first: opening a serial port already raises DTR on it. A lock the caller
  // already holds for this device is used as it is; when the path now leads to another device
  // (a link made anew to the next pseudo-terminal), that device is locked instead.
  SharedUucpLock lock = keep && *keep ? *keep : nullptr;
  if (lock && !HoldsLockFor(*lock, path)) lock = nullptr;
  if (!lock) {
    lock = std::make_shared<UucpLock>();
    if (!lock->Acquire(path, lockDirectories, &reason)) {
      if (why) *why = reason;
      if (held) *held = true;  // Acquire fails only on a live owner's lock
      return nullptr;
    }
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (why)
      *why = error == EACCES || error == EPERM ? PermissionReason(path)
                                               : Reason(path, "cannot open the serial line", error);
    return nullptr;
  }
  // The port is held both ways Linux serial programs hold one: the UUCP lock above, and
  // flock() on the device (device_flock.h), which the kernel drops when the descriptor is
  // closed. Taken before the modes change, so a port another program has is left as it was.
  if (!TakeDeviceFlock(fd, path, why)) {
    if (held) *held = true;
    ::close(fd);
    return nullptr;
  }
  termios found{};
  if (::tcgetattr(fd, &found) != 0) {
    if (why) *why = Reason(path, "is not a serial line", errno);
    ::close(fd);
    return nullptr;
  }
  if (firstModes && *firstModes) found = (*firstModes)->modes;
  const termios raw = RawFrom(found);
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    if (why) *why = Reason(path, "cannot set the line's modes", errno);
    ::close(fd);
    return nullptr;
  }
  if (keep) *keep = lock;
  if (firstModes && !*firstModes) *firstModes = std::make_shared<const TtyModes>(TtyModes{found});
  auto line = std::make_unique<TtyLine>(path, fd, found, std::move(lock));
  line->RaiseDtrRts();
  return line;
}

std::unique_ptr<LineBackend> OpenTtyLine(const std::string& path, std::string* why,
                                         SharedUucpLock* keep, SharedTtyModes* firstModes,
                                         bool* held) {
  return OpenTtyLineLockedIn(path, DefaultLockDirectories(), why, keep, firstModes, held);
}

}  // namespace tw::linux_platform
