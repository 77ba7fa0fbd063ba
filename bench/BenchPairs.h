#pragma once
// Paired measurement, without Qt: every figure is a list of ratios, one per turn, where a turn
// measures the program and its peer (or its limit) once each, one right after the other, so
// that a change of load on the machine hits both sides of a ratio alike. Loads that allocate
// run in a forked child each, so that no turn reuses memory an earlier turn freed; peers run
// as processes of their own.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

inline double NowSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct TSpread {
  double Min = 0;
  double Median = 0;
  double Max = 0;
};

inline TSpread Spread(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

// Prints "name: ratio=<median> (min …, median …, max …; N pairs; limit …: …)". The verdict
// names both the median and the worst pair, so a figure that passes only on a good turn shows.
inline void PrintRatio(const std::string& name, const std::vector<double>& ratios, double limit,
                       bool atLeast = false, const char* format = "%.3f") {
  if (ratios.empty()) {
    std::printf("%s: not measured\n", name.c_str());
    return;
  }
  const TSpread s = Spread(ratios);
  const auto within = [&](double v) { return atLeast ? v >= limit : v <= limit; };
  const double worst = atLeast ? s.Min : s.Max;
  const std::string f(format);
  const std::string line = name + ": ratio=" + f + " (min " + f + ", median " + f + ", max " + f +
                           "; %zu pairs; limit %s %g: median %s, worst %s)\n";
  std::printf(line.c_str(), s.Median, s.Min, s.Median, s.Max, ratios.size(), atLeast ? ">=" : "<=", limit,
              within(s.Median) ? "passes" : "MISSES", within(worst) ? "passes" : "MISSES");
  std::fflush(stdout);
}

inline void PrintSpread(const std::string& what, const std::vector<double>& values, double scale,
                        const char* unit) {
  const TSpread s = Spread(values);
  std::printf("  %s: min %.2f, median %.2f, max %.2f %s\n", what.c_str(), s.Min * scale, s.Median * scale,
              s.Max * scale, unit);
}

// A file beside the benchmark's source, such as a peer script. With the compiler cache's base
// folder set, __FILE__ is relative to the folder the benchmark was compiled in, which is also
// the folder of its program; so a relative one is taken from there, wherever the program runs.
inline std::string BenchSourceFile(const char* Source, const char* Name) {
  std::filesystem::path path = std::filesystem::path(Source).parent_path() / Name;
  if (path.is_relative()) {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) path = program.parent_path() / path;
  }
  return path.lexically_normal().string();
}

// The resident-set figures of this process from /proc, in bytes (-1 when unreadable).
inline int64_t ProcStatusBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::stoll(line.substr(n + 1)) * 1024;
  return -1;
}

// What a child measured and sends back to the parent: its wall time, the growth of its peak
// resident memory over what it started with, and up to four values of the work's own.
struct TChildRun {
  bool Ok = false;
  double Seconds = 0;
  int64_t PeakGrowthBytes = 0;
  double Values[4] = {};
};

// Runs work(run) in a forked child and times it there. The child starts from the parent's
// memory as it is now; the high-water mark of its resident set is reset first (clear_refs),
// so the peak counts what the work itself made resident.
template <class TWork>
TChildRun RunInChild(TWork&& work) {
  TChildRun result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return result;
  }
  if (pid == 0) {
    ::close(fds[0]);
    TChildRun run;
    {
      std::ofstream clear("/proc/self/clear_refs");
      clear << "5";
    }
    const int64_t before = ProcStatusBytes("VmRSS");
    const double start = NowSeconds();
    work(run);
    run.Seconds = NowSeconds() - start;
    const int64_t peak = ProcStatusBytes("VmHWM");
    run.PeakGrowthBytes = before >= 0 && peak >= 0 ? peak - before : -1;
    run.Ok = true;
    const ssize_t written = ::write(fds[1], &run, sizeof run);
    ::_exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 1);
  }
  ::close(fds[1]);
  ssize_t got = 0;
  while (got < static_cast<ssize_t>(sizeof result)) {
    const ssize_t n = ::read(fds[0], reinterpret_cast<char*>(&result) + got, sizeof result - got);
    if (n <= 0) break;
    got += n;
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (got != static_cast<ssize_t>(sizeof result) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    result.Ok = false;
  return result;
}

struct TProcessRun {
  bool Ok = false;
  double Seconds = 0;     // wall time from the spawn to the end of the process
  double CpuSeconds = 0;  // user and system time of the process itself
  int64_t PeakBytes = 0;  // the peak of its resident memory
  std::string Output;     // its standard output, unless thrown away
};

// Runs a program directly (no shell) with its standard output captured, as a user's command
// line would start it; or, for output that a script would pass on to a file, written to
// /dev/null, so that neither side of a pair pays for reading it; or written to outputFile, as a
// user's export would be.
inline TProcessRun RunProcess(const std::vector<std::string>& arguments, bool keepOutput = true,
                              const char* outputFile = nullptr) {
  TProcessRun result;
  int fds[2];
  if (::pipe(fds) != 0) return result;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (outputFile)
    ::posix_spawn_file_actions_addopen(&actions, 1, outputFile, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  else if (keepOutput)
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  else
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addclose(&actions, fds[0]);
  ::posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const double start = NowSeconds();
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return result;
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.Output.append(buffer, n);
  ::close(fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  result.Seconds = NowSeconds() - start;
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  result.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  result.PeakBytes = static_cast<int64_t>(usage.ru_maxrss) * 1024;
  result.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

// The value of "key=value" on a line of a peer's output (empty when absent).
inline std::string OutputValue(const std::string& output, const std::string& key) {
  const std::string needle = key + "=";
  size_t at = 0;
  while ((at = output.find(needle, at)) != std::string::npos) {
    if (at == 0 || output[at - 1] == '\n' || output[at - 1] == ' ') {
      const size_t begin = at + needle.size();
      return output.substr(begin, output.find_first_of(" \n", begin) - begin);
    }
    at += needle.size();
  }
  return {};
}
