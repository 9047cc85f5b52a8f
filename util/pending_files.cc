#include "util/pending_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// A slot is free, being filled (its path not yet whole) or noted. A signal handler reads only noted
// slots, so it never sees half a path.
enum SlotState : int { kFree = 0, kFilling = 1, kNoted = 2 };

struct PendingSlot {
  std::atomic<int> state{kFree};
  char path[kMaxPendingPathBytes];
};

// Fixed storage: a signal handler may neither allocate nor follow a container's pointers.
PendingSlot pending[kMaxPendingFiles];

extern "C" void remove_pending_files_and_resignal(int signal_number) {
  remove_pending_files();
  // The default action then ends the process as the signal would have, with its usual status.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

}  // namespace

int add_pending_file(const char* path) {
  size_t length = std::strlen(path);
  if (length >= static_cast<size_t>(kMaxPendingPathBytes)) return -1;
  for (int slot = 0; slot < kMaxPendingFiles; ++slot) {
    int expected = kFree;
    if (!pending[slot].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(pending[slot].path, path, length + 1);
    pending[slot].state.store(kNoted, std::memory_order_release);
    return slot;
  }
  return -1;
}

void drop_pending_file(int slot) {
  if (slot < 0 || slot >= kMaxPendingFiles) return;
  pending[slot].state.store(kFree, std::memory_order_release);
}

void remove_pending_files() {
  for (PendingSlot& slot : pending) {
    int expected = kNoted;
    // Taken before the unlink, so that two signals at once remove each file once.
    if (slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
      unlink(slot.path);
      slot.state.store(kFree, std::memory_order_release);
    }
  }
}

void remove_pending_files_on_signals() {
  for (int signal_number : {SIGTERM, SIGINT, SIGPIPE, SIGHUP}) {
    struct sigaction old;
    if (sigaction(signal_number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = remove_pending_files_and_resignal;
    // The other signals wait while the handler runs: one handler removes the files, then the process ends.
    sigemptyset(&action.sa_mask);
    for (int other : {SIGTERM, SIGINT, SIGPIPE, SIGHUP}) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
}
