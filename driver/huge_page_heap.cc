#include "driver/huge_page_heap.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

// A large run's graph arrays and lists take hundreds of MiB. Faulting them in 4 KiB at a time
// costs about 2 us a page on a virtual machine, and walking them misses the address translation
// cache; pages of 2 MiB cut both, by a fifth to a quarter of a large run's time. The kernel gives
// them only to memory marked for them before it is touched, so new memory is marked as the heap
// grows, from operator new, which sees the heap's end right after each allocation.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXA_SANITIZER_OWNS_THE_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VEXA_SANITIZER_OWNS_THE_ALLOCATOR 1
#endif
#endif

#ifdef VEXA_SANITIZER_OWNS_THE_ALLOCATOR

void use_huge_pages_for_the_heap() {}
bool huge_page_heap_is_built() { return false; }

#else

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// The heap's end as far as it is marked; 0 until use_huge_pages_for_the_heap() starts the marking.
std::atomic<std::uintptr_t> heap_marked_to{0};
// The heap's end when the marking started.
std::atomic<std::uintptr_t> heap_start{0};

std::uintptr_t heap_end() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

// Marks the pages from `from` to `to`; advice only, so a kernel that keeps huge pages off leaves
// the memory as it was.
void mark_for_huge_pages(std::uintptr_t from, std::uintptr_t to) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  from &= ~(page - 1);
  to = (to + page - 1) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Faulting fresh memory in is most of a large run's system time: on a virtual machine the host
// backs the guest's memory only when it is first touched, which can cost eight times as much as
// zeroing a page the guest already holds. A large block mapped apart is therefore faulted in by a
// second thread, 2 MiB at a time from the front, a step in each pending block in turn, while the
// caller is still at work before it gets there. Faulting in keeps the contents, so the two never
// disturb each other's data; a block deleted meanwhile is dropped, and its deletion waits for the
// step under way, so that the helper never touches memory mapped again for something else. A
// growth of the heap stays the heap's: it is given back only when 1 GiB lies free at its top. The
// tool never forks, so no child inherits the helper's lock.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

struct PendingBlock {
  const void* block = nullptr;  // as operator new returned it; for a growth of the heap, its start
  std::uintptr_t begin = 0;     // the whole huge pages inside it that are still to fault in
  std::uintptr_t end = 0;
};

constexpr int kMostPendingBlocks = 32;

struct FaultInHelper {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t block_added = PTHREAD_COND_INITIALIZER;
  pthread_cond_t step_done = PTHREAD_COND_INITIALIZER;
  PendingBlock pending[kMostPendingBlocks];  // oldest first
  int pending_count = 0;
  const void* block_in_step = nullptr;  // the block of the step under way, if any
  bool started = false;
  bool unavailable = false;  // the kernel cannot fault in on request, or the thread did not start
};

// Lives for the whole process; it has no destructor, so the helper may still run at exit.
FaultInHelper helper;
std::atomic<bool> helper_has_blocks{false};

void drop_pending(int i) {
  for (int k = i + 1; k < helper.pending_count; ++k) helper.pending[k - 1] = helper.pending[k];
  --helper.pending_count;
}

void* fault_in_pending_blocks(void*) {
  pthread_mutex_lock(&helper.lock);
  for (int next = 0;; ++next) {
    while (helper.pending_count == 0) pthread_cond_wait(&helper.block_added, &helper.lock);
    // One step in each pending block in turn: blocks filled side by side are faulted in side by side.
    if (next >= helper.pending_count) next = 0;
    const PendingBlock& b = helper.pending[next];
    const void* block = b.block;
    std::uintptr_t step_begin = b.begin;
    std::uintptr_t step_end = b.end - b.begin > kHugePage ? b.begin + kHugePage : b.end;
    helper.block_in_step = block;
    pthread_mutex_unlock(&helper.lock);
    bool faulted = madvise(reinterpret_cast<void*>(step_begin), step_end - step_begin, MADV_POPULATE_WRITE) == 0;
    bool unsupported = !faulted && errno == EINVAL;
    pthread_mutex_lock(&helper.lock);
    helper.block_in_step = nullptr;
    pthread_cond_broadcast(&helper.step_done);
    if (unsupported) {
      helper.unavailable = true;
      helper.pending_count = 0;
      continue;
    }
    // The block may have been deleted during the step, and others dropped before it.
    for (int i = 0; i < helper.pending_count; ++i) {
      if (helper.pending[i].block != block) continue;
      helper.pending[i].begin = step_end;
      if (!faulted || step_end == helper.pending[i].end) {
        drop_pending(i);
        --next;
      }
      break;
    }
  }
}

// Hands the memory from `from` to `to` to the helper, starting it the first time; `block` names the
// block it belongs to, for stop_faulting_in().
void fault_in_ahead(const void* block, std::uintptr_t from, std::uintptr_t to) {
  PendingBlock b{block, (from + kHugePage - 1) & ~(kHugePage - 1), to & ~(kHugePage - 1)};
  if (b.end <= b.begin) return;
  pthread_mutex_lock(&helper.lock);
  if (!helper.started) {
    helper.started = true;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, fault_in_pending_blocks, nullptr) == 0) {
      pthread_detach(thread);
    } else {
      helper.unavailable = true;
    }
  }
  if (!helper.unavailable && helper.pending_count < kMostPendingBlocks) {
    helper.pending[helper.pending_count++] = b;
    helper_has_blocks.store(true, std::memory_order_relaxed);
    pthread_cond_signal(&helper.block_added);
  }
  pthread_mutex_unlock(&helper.lock);
}

// Called before `block` is freed: forgets it and waits for a step inside it to end.
void stop_faulting_in(const void* block) {
  pthread_mutex_lock(&helper.lock);
  for (int i = 0; i < helper.pending_count; ++i) {
    if (helper.pending[i].block == block) {
      drop_pending(i);
      break;
    }
  }
  while (helper.block_in_step == block) pthread_cond_wait(&helper.step_done, &helper.lock);
  pthread_mutex_unlock(&helper.lock);
}

}  // namespace

void use_huge_pages_for_the_heap() {
  // Blocks up to 32 MiB come from the heap, and freed memory stays with the process for the next
  // allocation instead of going back to the kernel and being faulted in again. The heap grows
  // 64 MiB at a time, so that little of each growth is touched before it is marked.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  heap_start.store(heap_end(), std::memory_order_relaxed);
  heap_marked_to.store(heap_start.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

bool huge_page_heap_is_built() { return true; }

void* operator new(std::size_t size) {
  void* block;
  // As the standard operator new does: on failure, the new-handler may free memory and try again.
  while ((block = std::malloc(size != 0 ? size : 1)) == nullptr) {
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
  std::uintptr_t end = heap_end();
  std::uintptr_t marked = heap_marked_to.load(std::memory_order_relaxed);
  if (marked != 0 && end > marked) {
    // Two threads may both see the same growth; marking a range twice does no harm.
    mark_for_huge_pages(marked, end);
    // A run that outgrows the heap's first growth is a large one, and will use the next growth too;
    // the first is not faulted in ahead, so that a small run takes only what it touches.
    if (marked != heap_start.load(std::memory_order_relaxed)) {
      fault_in_ahead(reinterpret_cast<const void*>(marked), marked, end);
    }
    heap_marked_to.store(end, std::memory_order_relaxed);
  }
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
  bool mapped_apart = at >= end;
  if (marked != 0 && mapped_apart && size >= kHugePage) {
    mark_for_huge_pages(at, at + size);
    fault_in_ahead(block, at, at + size);
  }
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept {
  // Only blocks mapped apart are ever handed to the helper; heap blocks lie below the heap's end.
  if (helper_has_blocks.load(std::memory_order_relaxed) && reinterpret_cast<std::uintptr_t>(block) >= heap_end()) {
    stop_faulting_in(block);
  }
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }

#endif
