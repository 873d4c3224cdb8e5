#include "platform/linux/wall_watch.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace tw::linux_platform {

namespace {

// The time zone is the link or file /etc/localtime. The watch is on it alone, not on /etc,
// so the other files there never wake the switch: tools replace the link by a rename (the
// old one goes: IN_DELETE_SELF, IN_MOVE_SELF or IN_ATTRIB for its link count) or write the
// file anew; the watch then goes on to the new one.
constexpr const char* kZoneFile = "/etc/localtime";
constexpr std::uint32_t kZoneEvents =
    IN_DONT_FOLLOW | IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

void Add(int epollFd, int fd) {
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
}

}  // namespace

WallWatch::WallWatch() {
  epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  timerFd_ = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  if (epollFd_ < 0 || timerFd_ < 0) {
    if (epollFd_ >= 0) ::close(epollFd_);
    if (timerFd_ >= 0) ::close(timerFd_);
    epollFd_ = timerFd_ = -1;
    return;
  }
  Add(epollFd_, timerFd_);
  zoneFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (zoneFd_ >= 0) {
    zoneWatch_ = ::inotify_add_watch(zoneFd_, kZoneFile, kZoneEvents);
    Add(epollFd_, zoneFd_);
  }
}

WallWatch::~WallWatch() {
  for (const int fd : {zoneFd_, timerFd_, epollFd_})
    if (fd >= 0) ::close(fd);
}

[[gnu::hot]] void WallWatch::Arm(std::optional<WallMinute> minute) {
  if (timerFd_ < 0 || minute == armed_) return;
  armed_ = minute;
  itimerspec when{};
  int flags = 0;
  if (minute) {
    // mktime takes the local time zone and its daylight saving time as they stand for that
    // day, and carries minute 1440 into the next day.
    std::tm local{};
    local.tm_year = minute->year - 1900;
    local.tm_mon = minute->month - 1;
    local.tm_mday = minute->day;
    local.tm_min = minute->minuteOfDay;
    local.tm_isdst = -1;
    const std::time_t at = std::mktime(&local);
    when.it_value.tv_sec = at > 0 ? at : 1;  // zero would disarm; a time past fires at once
    flags = TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET;
  }
  ::timerfd_settime(timerFd_, flags, &when, nullptr);
}

[[gnu::hot]] bool WallWatch::Take() {
  bool end = false;
  std::uint64_t expirations = 0;
  // A set clock makes the read fail with ECANCELED; the timer is armed anew for the next rest.
  const ssize_t got = ::read(timerFd_, &expirations, sizeof expirations);
  if (got == sizeof expirations || (got < 0 && errno == ECANCELED)) {
    end = true;
    armed_.reset();
  }
  if (zoneFd_ >= 0) {
    bool zoneChanged = false;
    alignas(inotify_event) char buf[4096];
    while (::read(zoneFd_, buf, sizeof buf) > 0) zoneChanged = true;
    if (zoneChanged) {
      // The new link or file, watched from now on (the old watch went with the old one).
      if (zoneWatch_ >= 0) ::inotify_rm_watch(zoneFd_, zoneWatch_);
      zoneWatch_ = ::inotify_add_watch(zoneFd_, kZoneFile, kZoneEvents);
      // The C library reads the zone's file again when asked; the clock's next reading then
      // shows the new zone's time, and the minute must be armed anew in it.
      ::tzset();
      armed_.reset();
      end = true;
    }
  }
  return end;
}

}  // namespace tw::linux_platform
