#include "platform/linux/wall_watch.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace tw::linux_platform {

namespace {

// The time zone is the link or file /etc/localtime; tools replace it by a rename or a new
// link, so the directory is watched for that name.
constexpr const char* kZoneDirectory = "/etc";
constexpr const char* kZoneName = "localtime";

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
  if (zoneFd_ >= 0 &&
      ::inotify_add_watch(zoneFd_, kZoneDirectory,
                          IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE) >= 0) {
    Add(epollFd_, zoneFd_);
  } else if (zoneFd_ >= 0) {
    ::close(zoneFd_);
    zoneFd_ = -1;
  }
}

WallWatch::~WallWatch() {
  for (const int fd : {zoneFd_, timerFd_, epollFd_})
    if (fd >= 0) ::close(fd);
}

void WallWatch::Arm(std::optional<WallMinute> minute) {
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

bool WallWatch::Take() {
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
    ssize_t n;
    while ((n = ::read(zoneFd_, buf, sizeof buf)) > 0) {
      for (char* p = buf; p < buf + n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(p);
        if (ev->len > 0 && std::strcmp(ev->name, kZoneName) == 0) zoneChanged = true;
        p += sizeof(inotify_event) + ev->len;
      }
    }
    // The C library reads the zone's file again when asked; the clock's next reading then
    // shows the new zone's time, and the minute must be armed anew in it.
    if (zoneChanged) {
      ::tzset();
      armed_.reset();
      end = true;
    }
  }
  return end;
}

}  // namespace tw::linux_platform
