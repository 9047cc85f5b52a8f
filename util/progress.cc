#include "util/progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "util/terminal_text.h"

namespace {

using Clock = std::chrono::steady_clock;

// The redraws come from a ticker thread, so the pipeline pays one relaxed store per step and
// never looks at the clock. The mutex guards everything but `done`.
struct Progress_State {
  std::mutex lock;
  std::condition_variable wake;
  bool enabled = false;
  // The terminal understands the escape that erases to the end of the line; a dumb one (TERM dumb
  // or unset) gets blanks over what the previous line left instead.
  bool erase_by_escape = true;
  size_t drawn_length = 0;
  bool active = false;
  bool ticker_started = false;
  std::string name;
  uint64_t total = 0;
  std::atomic<uint64_t> done{0};
  Clock::time_point started;
};

// Never destroyed: the ticker may still run while the process ends through exit().
Progress_State& state() {
  static auto* s = new Progress_State();
  return *s;
}

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

void write_to_stderr(const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, data, left);
    if (n <= 0) return;  // a terminal that went away loses its progress line, nothing else
    data += n;
    left -= static_cast<size_t>(n);
  }
}

// Draws the current line over the previous one; the caller holds the lock.
void draw(Progress_State& s) {
  double seconds = std::chrono::duration<double>(Clock::now() - s.started).count();
  uint64_t done = s.done.load(std::memory_order_relaxed);
  std::string text = progress_line(s.name, done, s.total, seconds);
  std::string line = "\r" + text;
  if (s.erase_by_escape) {
    line += "\033[K";  // erases what a longer previous line left
  } else if (s.drawn_length > text.size()) {
    line.append(s.drawn_length - text.size(), ' ');
  }
  s.drawn_length = std::max(s.drawn_length, text.size());
  write_to_stderr(line);
}

// Clears the drawn line; the caller holds the lock.
void clear_line(Progress_State& s) {
  if (s.erase_by_escape) {
    write_to_stderr("\r\033[K");
  } else {
    write_to_stderr("\r" + std::string(s.drawn_length, ' ') + "\r");
  }
  s.drawn_length = 0;
}

void tick_forever() {
  Progress_State& s = state();
  std::unique_lock<std::mutex> guard(s.lock);
  for (;;) {
    s.wake.wait_for(guard, kRedrawInterval);
    if (s.active) draw(s);
  }
}

// At exit a phase cut short by an error must not leave its line behind.
void clear_at_exit() {
  Progress_State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.active) clear_line(s);
  s.active = false;
  s.enabled = false;
}

}  // namespace

void progress_enable(bool wanted) {
  Progress_State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.enabled = wanted && isatty(STDERR_FILENO) == 1;
  const char* term = std::getenv("TERM");
  s.erase_by_escape = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

void progress_begin(const std::string& name, uint64_t total) {
  Progress_State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.enabled) return;
  if (!s.ticker_started) {
    s.ticker_started = true;
    std::atexit(clear_at_exit);
    std::thread(tick_forever).detach();
  }
  s.name = terminal_line(name);  // a phase's name may hold a file name, with any bytes
  s.total = total;
  s.done.store(0, std::memory_order_relaxed);
  s.started = Clock::now();
  s.active = true;
  draw(s);
}

void progress_advance(uint64_t done) { state().done.store(done, std::memory_order_relaxed); }

void progress_end() {
  Progress_State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.active) return;
  s.active = false;
  clear_line(s);
}

std::string progress_line(const std::string& name, uint64_t done, uint64_t total, double seconds) {
  char buf[96];
  if (total > 0) {
    uint64_t shown = done < total ? done : total;
    std::snprintf(buf, sizeof buf, " %llu/%llu (%d%%) %.1f s", static_cast<unsigned long long>(shown),
                  static_cast<unsigned long long>(total), static_cast<int>(shown * 100 / total), seconds);
  } else if (done > 0) {
    std::snprintf(buf, sizeof buf, " %llu %.1f s", static_cast<unsigned long long>(done), seconds);
  } else {
    std::snprintf(buf, sizeof buf, " %.1f s", seconds);
  }
  return "vexa_gl: " + name + buf;
}
