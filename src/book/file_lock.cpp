// flock on a file opened for this one wait: the lock belongs to this open file, so it goes with
// the close, or with the process.
#include "book/file_lock.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLock::FileLock(const char* path, int waitMs) {
  fd_ = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A lock file made by another user may be read-only for us; flock needs no write access.
  if (fd_ < 0) fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  // Polled rather than a blocking flock, which no timer could end without a signal handler.
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      state_ = FileLockState::Held;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (Clock::now() >= deadline) {
      state_ = FileLockState::Busy;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(fd_);
  fd_ = -1;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}
