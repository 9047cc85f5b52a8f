#include "output/block_writer.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

void TextBlock::grow() {
  size_t capacity = std::max<size_t>({2 * capacity_, used_ + OutputFile::kMaxRecord + 16, size_t{1} << 16});
  std::unique_ptr<char[]> data(new char[capacity]);
  if (used_ > 0) std::memcpy(data.get(), data_.get(), used_);
  data_ = std::move(data);
  capacity_ = capacity;
}

namespace {

// A smaller file is written in a few milliseconds, about what starting the threads and faulting in
// their blocks' memory costs.
constexpr uint64_t kBytesWorthWorkers = uint64_t{16} << 20;
constexpr uint64_t kBlockBytes = uint64_t{256} << 10;
// Formatting is bound by memory more than by cores: past four workers the writing thread sets the pace.
constexpr int kMostWorkers = 4;

struct Slot {
  uint64_t block = 0;  // the block the slot holds, or waits for
  bool ready = false;  // formatted and not yet written
  TextBlock text;
};

// The blocks of one file, handed out in order to the workers, each formatted into one of a ring of
// slots and written in order by the calling thread. Block b takes slot b % slots once block
// b - slots is in the file, so that at most `slots` blocks are held and each slot's memory is
// reused. The block a worker waits for a slot with is never ahead of an unformatted one whose slot is
// free, so the ring cannot deadlock.
class BlockRing {
 public:
  BlockRing(uint64_t count, uint64_t per_block, size_t slots, const FormatRecords& format)
      : count_(count), per_block_(per_block), blocks_((count + per_block - 1) / per_block), format_(format), slot_(slots) {
    for (size_t s = 0; s < slots; ++s) slot_[s].block = s;
  }

  uint64_t blocks() const { return blocks_; }
  uint64_t end_of(uint64_t b) const { return std::min(count_, (b + 1) * per_block_); }

  // A worker's loop: takes the next block, waits for its slot and formats it, until none is left.
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_ && next_ < blocks_) {
      uint64_t b = next_++;
      Slot& slot = slot_[b % slot_.size()];
      slot_freed_.wait(lock, [&] { return stopping_ || slot.block == b; });
      if (stopping_) break;
      lock.unlock();
      bool formatted = format_into(slot, b);
      lock.lock();
      slot.ready = formatted;
      block_ready_.notify_one();
    }
  }

  // The writing thread's turn for block b: waits for it, or formats it here when no worker runs.
  // Null when a worker failed.
  Slot* take(uint64_t b, bool workers_run) {
    Slot& slot = slot_[b % slot_.size()];
    if (!workers_run) return format_into(slot, b) ? &slot : nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    block_ready_.wait(lock, [&] { return failure_ != nullptr || (slot.block == b && slot.ready); });
    return slot.ready ? &slot : nullptr;
  }

  // Block b is in the file: its slot goes to the block `slots` further on.
  void release(uint64_t b) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slot_[b % slot_.size()];
    slot.ready = false;
    slot.block = b + slot_.size();
    slot_freed_.notify_all();
  }

  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    slot_freed_.notify_all();
  }

  std::exception_ptr failure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
  }

 private:
  // False when formatting failed (memory ran out); the first failure is kept and stops the ring.
  bool format_into(Slot& slot, uint64_t b) {
    try {
      slot.text.clear();
      format_(slot.text, b * per_block_, end_of(b));
      return true;
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (failure_ == nullptr) failure_ = std::current_exception();
      stopping_ = true;
      slot_freed_.notify_all();
      block_ready_.notify_all();
      return false;
    }
  }

  const uint64_t count_;
  const uint64_t per_block_;
  const uint64_t blocks_;
  const FormatRecords& format_;
  std::vector<Slot> slot_;
  std::mutex mutex_;
  std::condition_variable slot_freed_;
  std::condition_variable block_ready_;
  uint64_t next_ = 0;
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace

uint64_t records_per_block(uint64_t record_bytes) { return std::max<uint64_t>(1, kBlockBytes / std::max<uint64_t>(record_bytes, 1)); }

int workers_for(uint64_t bytes) {
  if (bytes < kBytesWorthWorkers) return 0;
  // The cores this process may run on: a run held to one core (taskset, a container's cpuset) gets
  // no workers.
  cpu_set_t allowed;
  int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                 : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 0, kMostWorkers);
}

void write_in_blocks(OutputFile& file, uint64_t count, uint64_t per_block, int workers, const FormatRecords& format,
                     const RecordsWritten& written) {
  if (count == 0) return;
  per_block = std::max<uint64_t>(per_block, 1);
  workers = std::max(workers, 0);
  BlockRing ring(count, per_block, workers > 0 ? 2 * static_cast<size_t>(workers) : 1, format);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(workers));
  for (int i = 0; i < workers; ++i) {
    try {
      threads.emplace_back([&ring] { ring.work(); });
    } catch (const std::exception&) {
      break;  // fewer workers, or none: the blocks are then formatted here
    }
  }
  bool write_failed = false;
  for (uint64_t b = 0; b < ring.blocks(); ++b) {
    Slot* slot = ring.take(b, !threads.empty());
    if (slot == nullptr) break;
    if (!file.write_now(slot->text.text())) {
      write_failed = true;
      break;
    }
    if (written) written(ring.end_of(b));
    ring.release(b);
  }
  ring.stop();
  for (std::thread& t : threads) t.join();
  if (write_failed) file.fail();
  if (std::exception_ptr failure = ring.failure()) std::rethrow_exception(failure);
}
