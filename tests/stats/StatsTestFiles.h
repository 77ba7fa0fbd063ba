#pragma once
// Temporary statistics files for the reader and loading tests.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "stats/StatsSource.h"

class TTempFolder {
public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brevantis-stats-XXXXXX").string();
    FPath = mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(FPath, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return FPath; }

  // Writes the bytes as they stand (no line-end translation) and returns the file's path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = FPath + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

private:
  std::string FPath;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The three header lines that libxvid writes in front of the records.
inline const std::string XvidHeader =
    "# ffmpeg 2-pass log file, using xvid codec\n# Do not modify. libxvidcore version: 1.3.7\n\n";

// Installs a read for the life of the object and puts the system's back afterwards.
class TReadSeam {
public:
  explicit TReadSeam(TStatsReadFunction Read) { SetStatsReadFunction(std::move(Read)); }
  ~TReadSeam() { SetStatsReadFunction(nullptr); }
  TReadSeam(const TReadSeam&) = delete;
  TReadSeam& operator=(const TReadSeam&) = delete;
};
