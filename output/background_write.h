// Writing one buffer to a file on a second thread while the caller fills the next one.
#ifndef VEXA_OUTPUT_BACKGROUND_WRITE_H_
#define VEXA_OUTPUT_BACKGROUND_WRITE_H_

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

/// A thread that writes buffers to one open file, one at a time, so that the kernel's copy of a
/// full buffer (and any wait for the disk) overlaps the making of the next. The caller owns the
/// buffers and the file descriptor.
class BackgroundWrite {
 public:
  /// Starts the thread for `fd`; null if no thread can be started, and the caller writes itself.
  static std::unique_ptr<BackgroundWrite> start_for(int fd);
  /// Waits for the write under way and stops the thread.
  ~BackgroundWrite();
  BackgroundWrite(const BackgroundWrite&) = delete;
  BackgroundWrite& operator=(const BackgroundWrite&) = delete;

  /// Waits until the write under way, if any, has ended; false once any write has failed.
  bool wait();
  /// Starts writing `size` bytes at `data`, which stay untouched until wait() returns. Call wait()
  /// first.
  void write(const char* data, size_t size);

 private:
  explicit BackgroundWrite(int fd) : fd_(fd) {}
  void run();

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const char* pending_ = nullptr;  // the buffer being written, null while idle
  size_t pending_size_ = 0;
  bool failed_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

/// Writes all `size` bytes at `data` to `fd`, retrying interrupted and partial writes; false on
/// any error.
bool write_all(int fd, const char* data, size_t size);

#endif  // VEXA_OUTPUT_BACKGROUND_WRITE_H_
