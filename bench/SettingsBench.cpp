// The settings store with big stores, paired turn by turn in one run:
//  - the main window's start (its construction, which reads the store) in a fresh process with
//    a store of 30,000 keys (1.8 MB), against 100 ms, the longest a start may take to feel
//    instant: settings_start_30000_keys_vs_100ms (limit 1.0); the start with no store beside;
//  - the close of that window (one save: the store read again, merged and replaced) against
//    100 ms: settings_close_30000_keys_vs_100ms (limit 1.0);
//  - a 100 MB store parsed and written out again in a forked child, against 3 s:
//    settings_parse_and_write_100mb_vs_3s (limit 1.0);
//  - three instances saving into that 100 MB store at the same moment, three keys each: the
//    slowest (saved, or failed with its message once the lock could not be had) against the
//    lock's budget of 4 s plus one save alone, timed in the same turn:
//    settings_three_saves_100mb_slowest_vs_budget (limit 1.0). Saves and failures are counted;
//    every save that says it saved must have its keys in the file.

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/BrevantisForm.h"
#include "bench/BenchPairs.h"
#include "platform/Application.h"
#include "settings/Registry.h"

namespace {

constexpr int ManyKeys = 30000;

// Keys of another program, each with a number and, with a padding, a text, as a store that
// has grown over years.
QByteArray StoreText(int keys, int padding) {
  QByteArray text = "Windows Registry Editor Version 5.00\n\n";
  text.reserve(static_cast<qsizetype>(keys) * (padding + 80));
  const QByteArray pad(padding, 'x');
  for (int k = 0; k < keys; ++k) {
    text += "[HKEY_CURRENT_USER\\Software\\Bulk\\Key" + QByteArray::number(k) + "]\n";
    text += "\"Count\"=dword:" + QByteArray::number(k, 16).rightJustified(8, '0') + "\n";
    if (padding > 0) text += "\"Text\"=\"" + pad + "\"\n";
    text += '\n';
  }
  return text;
}

bool WriteFile(const std::string& name, const QByteArray& bytes) {
  std::filesystem::create_directories(std::filesystem::path(name).parent_path());
  QFile file(QString::fromStdString(name));
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

size_t KeyCount(const std::string& store) {
  QFile file(QString::fromStdString(store));
  return file.open(QIODevice::ReadOnly) ? TRegStore::Parse(file.readAll()).Keys().size() : 0;
}

// The child of a start-and-close turn: the main window made (the store read) and closed (the
// store written), each timed by its own clock.
int StartAndClose(int argc, char** argv) {
  TGuardedApplication app(argc, argv);
  const double start = NowSeconds();
  auto form = std::make_unique<TBrevantisForm>(QStringList());
  const double started = NowSeconds();
  form->close();
  const double closed = NowSeconds();
  std::printf("start_seconds=%.6f close_seconds=%.6f\n", started - start, closed - started);
  return 0;
}

// The child of a save turn: three keys of instance `who` written in one save.
int SaveKeys(const std::string& store, const std::string& who) {
  const double start = NowSeconds();
  TRegistry registry(KEY_WRITE, QString::fromStdString(store));
  for (int k = 0; k < 3; ++k) {
    registry.OpenKey(QStringLiteral("\\Software\\Instance%1\\K%2").arg(QString::fromStdString(who)).arg(k),
                     true);
    registry.WriteInteger(QStringLiteral("Value"), k);
  }
  bool ok = true;
  try {
    registry.CloseKey();
  } catch (const ERegistryException& e) {
    ok = false;
  }
  std::printf("seconds=%.6f save_seconds=%.6f\n", NowSeconds() - start, ok ? NowSeconds() - start : -1.0);
  return ok ? 0 : 1;
}

// Starts every command at once and waits for them all.
std::vector<TProcessRun> RunTogether(const std::vector<std::vector<std::string>>& commands) {
  std::vector<pid_t> pids;
  std::vector<int> pipes;
  std::fflush(nullptr);
  for (const auto& arguments : commands) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    ::posix_spawn_file_actions_addclose(&actions, fds[0]);
    ::posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    pids.push_back(pid);
    pipes.push_back(fds[0]);
  }
  std::vector<TProcessRun> runs(commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipes[i], buffer, sizeof buffer)) > 0;) runs[i].Output.append(buffer, n);
    ::close(pipes[i]);
    int status = 0;
    runs[i].Ok =
        pids[i] >= 0 && ::waitpid(pids[i], &status, 0) >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc == 2 && std::string(argv[1]) == "--start-close") return StartAndClose(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--save") return SaveKeys(argv[2], argv[3]);

  std::string folder = (std::filesystem::temp_directory_path() / "brevantis-settings-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string manyConfig = folder + "/many", noConfig = folder + "/none";
  const std::string manyStore = manyConfig + "/Tamberlow/Brevantis.reg";
  const QByteArray many = StoreText(ManyKeys, 0);
  if (!WriteFile(manyStore, many)) return 1;
  std::printf("store: %d keys, %lld bytes\n", ManyKeys, static_cast<long long>(many.size()));

  // Each turn: a fresh process with the big store, one with none, in alternating order.
  std::vector<double> startRatios, closeRatios, starts, closes, emptyStarts;
  for (int turn = 0; turn < 9; ++turn) {
    TProcessRun withMany, withNone;
    const auto runMany = [&] {
      qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(manyConfig));
      withMany = RunProcess({self, "--start-close"});
    };
    const auto runNone = [&] {
      std::filesystem::remove_all(noConfig);
      qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(noConfig));
      withNone = RunProcess({self, "--start-close"});
    };
    if (turn % 2 == 0) {
      runMany();
      runNone();
    } else {
      runNone();
      runMany();
    }
    const std::string start = OutputValue(withMany.Output, "start_seconds");
    const std::string close = OutputValue(withMany.Output, "close_seconds");
    const std::string emptyStart = OutputValue(withNone.Output, "start_seconds");
    if (!withMany.Ok || !withNone.Ok || start.empty() || emptyStart.empty() ||
        KeyCount(manyStore) != ManyKeys + 3) {
      std::fprintf(stderr, "a start or a close failed, or the close lost keys\n");
      return 1;
    }
    startRatios.push_back(std::stod(start) / 0.1);
    closeRatios.push_back(std::stod(close) / 0.1);
    starts.push_back(std::stod(start));
    closes.push_back(std::stod(close));
    emptyStarts.push_back(std::stod(emptyStart));
  }
  PrintSpread("start with 30,000 keys (its own clock, in a fresh process)", starts, 1e3, "ms");
  PrintSpread("start with no store", emptyStarts, 1e3, "ms");
  PrintSpread("close with 30,000 keys", closes, 1e3, "ms");
  PrintRatio("settings_start_30000_keys_vs_100ms", startRatios, 1.0);
  PrintRatio("settings_close_30000_keys_vs_100ms", closeRatios, 1.0);

  const std::string bigStore = folder + "/big/Brevantis.reg";
  const QByteArray big = StoreText(1000000, 35);
  if (!WriteFile(bigStore, big)) return 1;
  std::printf("big store: 1,000,000 keys, %lld bytes\n", static_cast<long long>(big.size()));
  std::vector<double> parseRatios, peaks;
  for (int turn = 0; turn < 3; ++turn) {
    const TChildRun run = RunInChild([&](TChildRun& r) {
      const TRegStore store = TRegStore::Parse(big);
      r.Values[0] = static_cast<double>(store.Serialize().size());
    });
    if (!run.Ok || run.Values[0] != static_cast<double>(big.size())) {
      std::fprintf(stderr, "the big store did not come back byte for byte\n");
      return 1;
    }
    parseRatios.push_back(run.Seconds / 3.0);
    peaks.push_back(static_cast<double>(run.PeakGrowthBytes));
  }
  PrintSpread("peak memory of a parse and write of 100 MB", peaks, 1e-6, "MB");
  PrintRatio("settings_parse_and_write_100mb_vs_3s", parseRatios, 1.0);

  std::vector<double> saveRatios, solos;
  int saved = 0, refused = 0;
  size_t keys = KeyCount(bigStore);
  for (int turn = 0; turn < 3; ++turn) {
    const std::string tag = std::to_string(turn);
    const TProcessRun solo = RunProcess({self, "--save", bigStore, tag + "_solo"});
    const std::string soloSeconds = OutputValue(solo.Output, "save_seconds");
    if (!solo.Ok || soloSeconds.empty()) {
      std::fprintf(stderr, "a save alone failed\n");
      return 1;
    }
    keys += 3;
    std::vector<std::vector<std::string>> commands;
    for (int who = 0; who < 3; ++who)
      commands.push_back({self, "--save", bigStore, tag + "_" + std::to_string(who)});
    double slowest = 0;
    for (const TProcessRun& run : RunTogether(commands)) {
      const std::string seconds = OutputValue(run.Output, "seconds");
      if (seconds.empty()) {
        std::fprintf(stderr, "a save of the three gave no time\n");
        return 1;
      }
      slowest = std::max(slowest, std::stod(seconds));
      if (run.Ok) {
        ++saved;
        keys += 3;
      } else {
        ++refused;
      }
    }
    if (KeyCount(bigStore) != keys) {
      std::fprintf(stderr, "a save that said it saved lost keys\n");
      return 1;
    }
    saveRatios.push_back(slowest / (4.0 + std::stod(soloSeconds)));
    solos.push_back(std::stod(soloSeconds));
  }
  PrintSpread("one save of 100 MB alone", solos, 1e3, "ms");
  std::printf("  of the saves made together: %d saved, %d failed with their message\n", saved, refused);
  PrintRatio("settings_three_saves_100mb_slowest_vs_budget", saveRatios, 1.0);

  std::filesystem::remove_all(folder);
  return 0;
}
