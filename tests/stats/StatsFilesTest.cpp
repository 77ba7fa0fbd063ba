// Real statistics files written by ffmpeg's libxvid, and one hand-made file per way in which
// opening or reading fails. No load changes the file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "core/Exceptions.h"
#include "stats/StatsFile.h"
#include "tests/stats/StatsTestFiles.h"
#include "tests/tools/FixtureFiles.h"

namespace {

// The bytes alone would miss a rewrite with the same content, so the modification time is kept
// beside them.
struct TFileState {
  std::string Bytes;
  timespec Modified{};
};

// The result of stat is not checked, and ReadBytes gives an empty string for a file it cannot
// open; the fixture test relies on that to notice an absent file.
TFileState StateOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return {ReadBytes(path), st.st_mtim};
}

void ExpectUnchanged(const TFileState& before, const std::string& path) {
  const TFileState after = StateOf(path);
  EXPECT_EQ(after.Bytes, before.Bytes) << path;
  EXPECT_EQ(after.Modified.tv_sec, before.Modified.tv_sec) << path;
  EXPECT_EQ(after.Modified.tv_nsec, before.Modified.tv_nsec) << path;
}

class RealStatsFiles : public testing::TestWithParam<const char*> {};

// Every line after the header is one record whose columns are the line's numbers.
TEST_P(RealStatsFiles, HoldOneRecordPerLineAfterTheHeader) {
  const std::string path = FixtureFile(GetParam());
  const TFileState before = StateOf(path);
  ASSERT_FALSE(before.Bytes.empty()) << "fixture missing: " << path;

  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  ReadStatsRecords(path, frames, totals);

  std::istringstream text(before.Bytes);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(text, line)) lines.push_back(line);
  // Three header lines and at least one record: with fewer than three lines the unsigned
  // subtraction below would wrap, and frames.front() needs a record.
  ASSERT_GT(lines.size(), 3u);
  ASSERT_EQ(frames.size(), lines.size() - 3);
  int64_t total = 0;
  // Starts at 1 because that is the maximum expected of the reader when it has read no record, as
  // in BadStatsFiles.
  int32_t max = 1;
  for (size_t i = 0; i < frames.size(); ++i) {
    char type = 0;
    int q, k, m, u, len, h;
    // Seven conversions are the type letter and six numbers; sscanf ignores anything after them.
    // Frame 0 is checked against the fourth line, past the header.
    ASSERT_EQ(std::sscanf(lines[i + 3].c_str(), "%c %d %d %d %d %d %d", &type, &q, &k, &m, &u, &len, &h), 7)
        << lines[i + 3];
    const TFrameInfo& f = frames[i];
    EXPECT_EQ(f.FrameType, type) << "frame " << i;
    EXPECT_EQ(f.Quant, q) << "frame " << i;
    EXPECT_EQ(f.KBlocks, k) << "frame " << i;
    EXPECT_EQ(f.MBlocks, m) << "frame " << i;
    EXPECT_EQ(f.UBlocks, u) << "frame " << i;
    EXPECT_EQ(f.Length, len) << "frame " << i;
    EXPECT_EQ(f.HLength, h) << "frame " << i;
    total += len;
    max = std::max(max, len);
  }
  EXPECT_EQ(frames.front().FrameType, 'i');
  EXPECT_EQ(totals.TotalSize, total);
  EXPECT_EQ(totals.MaxFrameSize, max);
  ExpectUnchanged(before, path);
}

INSTANTIATE_TEST_SUITE_P(Encodes, RealStatsFiles, testing::Values("small.pass", "bframes.pass"));

TEST(RealStatsFiles, BFramesAppearInTheEncodeWithBFrames) {
  std::vector<TFrameInfo> frames;
  TStatsTotals totals;
  ReadStatsRecords(FixtureFile("bframes.pass"), frames, totals);
  EXPECT_TRUE(
      std::any_of(frames.begin(), frames.end(), [](const TFrameInfo& f) { return f.FrameType == 'b'; }));
  // The same vector goes in again: if the second load appended instead of replacing, the b frames
  // of the first would still be found.
  ReadStatsRecords(FixtureFile("small.pass"), frames, totals);
  EXPECT_TRUE(
      std::none_of(frames.begin(), frames.end(), [](const TFrameInfo& f) { return f.FrameType == 'b'; }));
}

struct TBadFileCase {
  const char* Name;
  // Makes the case in the folder and returns the name to load.
  std::function<std::string(const TTempFolder&)> Make;
  // 106 is a line that cannot be parsed, and the test then checks what was read before it; the
  // other codes are failures to open, where the caller's vector and totals must keep their values.
  int Code;
  const char* Message;
  size_t RecordsBefore;  // records read before the failing line
  int64_t TotalBefore;
  bool NeedsNonRoot = false;
};

void PrintTo(const TBadFileCase& c, std::ostream* os) { *os << c.Name; }

std::string DataFile(const char* name) { return TestDataFile(name); }

// Make runs only inside the test, so building this table creates no files and does not read
// XvidHeader during static initialisation.
const TBadFileCase BadFileCases[] = {
    {"MissingFile", [](const TTempFolder& d) { return d.Path() + "/absent.pass"; }, 2, "File not found", 0,
     0},
    {"MissingFolder", [](const TTempFolder& d) { return d.Path() + "/absent/x.pass"; }, 3, "Invalid filename",
     0, 0},
    {"FileInPlaceOfAFolder", [](const TTempFolder& d) { return d.Write("plain.pass", "x") + "/x.pass"; }, 3,
     "Invalid filename", 0, 0},
    {"EmptyName", [](const TTempFolder&) { return std::string(); }, 3, "Invalid filename", 0, 0},
    {"AFolder", [](const TTempFolder& d) { return d.Path(); }, 5, "File access denied", 0, 0},
    {"AFifo",
     [](const TTempFolder& d) {
       // Opening a fifo to read normally blocks until a writer comes, and here none does. Mode
       // 0600 grants the owner reading, so the refusal is about the kind of file.
       const std::string path = d.Path() + "/fifo.pass";
       ::mkfifo(path.c_str(), 0600);
       return path;
     },
     5, "File access denied", 0, 0},
    // Read, it would never end.
    {"ALinkToADevice",
     [](const TTempFolder& d) {
       const std::string path = d.Path() + "/zero.pass";
       ::symlink("/dev/zero", path.c_str());
       return path;
     },
     5, "File access denied", 0, 0},
    {"NoReadPermission",
     [](const TTempFolder& d) {
       // The content is a well-formed record, so only the missing read permission can make the
       // load fail.
       const std::string path = d.Write("locked.pass", XvidHeader + "p 1 2 3 4 5 6\n");
       ::chmod(path.c_str(), 0200);
       return path;
     },
     5, "File access denied", 0, 0, true},
    {"BinaryFile", [](const TTempFolder&) { return DataFile("stats-binary.pass"); }, 106,
     "Invalid numeric input", 0, 0},
    {"OverflowingNumber", [](const TTempFolder&) { return DataFile("stats-overflow.pass"); }, 106,
     "Invalid numeric input", 3, 12736 + 4297 + 10618},
    {"LineOfGarbage", [](const TTempFolder&) { return DataFile("stats-garbage.pass"); }, 106,
     "Invalid numeric input", 3, 12736 + 4297 + 10618},
};

class BadStatsFiles : public testing::TestWithParam<TBadFileCase> {};

TEST_P(BadStatsFiles, FailWithTheirMessageAndLeaveTheFileAlone) {
  const TBadFileCase& c = GetParam();
  // Root reads every file whatever its permissions.
  if (c.NeedsNonRoot && ::geteuid() == 0) GTEST_SKIP() << "running as root";
  TTempFolder folder;
  const std::string path = c.Make(folder);
  struct stat st {};
  // False for a missing path, a folder, the fifo and the link, which stat follows to its device.
  // StateOf must not run on the last two: its read would block or never end.
  const bool isFile = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  TFileState before;
  if (isFile) {
    // Read what the file holds even when the case made it unreadable; chmod leaves mtime alone.
    ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRUSR);
    before = StateOf(path);
    ::chmod(path.c_str(), st.st_mode & 07777);
  }

  // Recognisable starting values: five frames and 999 tell an untouched result from one that was
  // cleared to no records and a maximum of 1.
  std::vector<TFrameInfo> frames(5);
  TStatsTotals totals{999, 999};
  try {
    ReadStatsRecords(path, frames, totals);
    FAIL() << "no error for " << path;
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, c.Code);
    EXPECT_EQ(e.Message, c.Message);
  }
  if (c.Code == 106) {
    // A failing line: the records before it stay, and the totals cover exactly those.
    EXPECT_EQ(frames.size(), c.RecordsBefore);
    EXPECT_EQ(totals.TotalSize, c.TotalBefore);
    // 12736 is the largest of the three sizes read, 12736, 4297 and 10618.
    EXPECT_EQ(totals.MaxFrameSize, c.RecordsBefore ? 12736 : 1);
  } else {
    // The open failed: nothing was touched.
    EXPECT_EQ(frames.size(), 5u);
    EXPECT_EQ(totals.TotalSize, 999);
    EXPECT_EQ(totals.MaxFrameSize, 999);
  }
  if (isFile) {
    ::chmod(path.c_str(), 0600);
    // The locked file has to be readable again by now, or its bytes would come back empty and
    // differ.
    ExpectUnchanged(before, path);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadStatsFiles, testing::ValuesIn(BadFileCases),
                         [](const testing::TestParamInfo<TBadFileCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
