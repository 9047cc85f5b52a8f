/*
 * Passes one buffer at a time from the caller to a writer thread. A non-null pending_ marks a
 * write under way: write() sets it, run() clears it once the bytes are out, and wait() and the
 * destructor block until then. One condition variable serves both directions, so each side
 * rechecks its own condition.
 */
#include "output/background_write.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

bool write_all(int fd, const char* data, size_t left) {
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 with bytes left counts as failure, or the loop could spin forever.
    if (n <= 0) return false;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::unique_ptr<BackgroundWrite> BackgroundWrite::start_for(int fd) {
  std::unique_ptr<BackgroundWrite> writer(new BackgroundWrite(fd));
  try {
    writer->thread_ = std::thread([w = writer.get()] { w->run(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return writer;
}

BackgroundWrite::~BackgroundWrite() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return pending_ == nullptr; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool BackgroundWrite::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return pending_ == nullptr; });
  return !failed_;
}

void BackgroundWrite::write(const char* data, size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = data;
    pending_size_ = size;
  }
  changed_.notify_all();
}

void BackgroundWrite::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ != nullptr || stopping_; });
    if (pending_ == nullptr) return;  // stopping, nothing left to write
    const char* data = pending_;
    size_t size = pending_size_;
    // pending_ stays set while the lock is released, so wait() keeps blocking until the write has
    // ended.
    lock.unlock();
    bool ok = write_all(fd_, data, size);
    lock.lock();
    if (!ok) failed_ = true;
    pending_ = nullptr;
    changed_.notify_all();
  }
}
