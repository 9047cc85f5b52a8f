// Helpers for the benchmarks: run work in a child process and read back its cost.
#ifndef VEXA_BENCH_BENCH_SUPPORT_H_
#define VEXA_BENCH_BENCH_SUPPORT_H_

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace vexa_bench {

/// Cost of one child run.
struct ChildRun {
  double seconds = 0;      ///< wall time
  double cpu_seconds = 0;  ///< processor time of the child (user and system), steadier than wall time on a busy machine
  long peak_rss_kib = 0;   ///< peak resident memory of the child
  int status = -1;         ///< exit status
  std::string report;      ///< what the child wrote to its report pipe
};

/// Runs `child(report_fd)` in a forked process with standard output sent to /dev/null.
inline ChildRun run_child(const std::function<void(int)>& child) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  std::fflush(stdout);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    child(fds[1]);
    std::fflush(stdout);
    std::_Exit(0);
  }
  close(fds[1]);
  ChildRun run;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) run.report.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int wstatus = 0;
  struct rusage usage {};
  wait4(pid, &wstatus, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_rss_kib = usage.ru_maxrss;
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return run;
}

/// One run per size from 2^4 to 2^16 points, timed by the child's wall time.
inline void builder_sizes(benchmark::internal::Benchmark* b) {
  for (int k = 4; k <= 16; ++k) b->Arg(1 << k);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace vexa_bench

/// Registers `fn` for each of the five builder types over builder_sizes.
#define VEXA_BENCH_ALL_TYPES(fn)                                            \
  BENCHMARK_CAPTURE(fn, CT, "CT")->Apply(vexa_bench::builder_sizes);        \
  BENCHMARK_CAPTURE(fn, GS, "GS")->Apply(vexa_bench::builder_sizes);        \
  BENCHMARK_CAPTURE(fn, S, "S")->Apply(vexa_bench::builder_sizes);          \
  BENCHMARK_CAPTURE(fn, TS, "TS")->Apply(vexa_bench::builder_sizes);        \
  BENCHMARK_CAPTURE(fn, P, "P")->Apply(vexa_bench::builder_sizes)

#endif  // VEXA_BENCH_BENCH_SUPPORT_H_
