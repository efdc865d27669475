// An exclusive lock between the engines that share a working folder, held on a file of its own
// that nothing renames or removes. The system drops it when the holder's process ends, so a
// killed engine blocks nobody.
#pragma once

enum class FileLockState { Held, Busy, Unavailable };

class FileLock {
 public:
  // Waits at most waitMs for the lock on the path, creating the file when it is missing.
  FileLock(const char* path, int waitMs);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Busy: another process held it for the whole wait. Unavailable: the file cannot be opened.
  FileLockState state() const { return state_; }

 private:
  int fd_ = -1;
  FileLockState state_ = FileLockState::Unavailable;
};
