// The columns of an encoder log beyond the records: over real x264, x265 and FFmpeg logs every
// kept value equals the row's own text (read here by a regular expression over the lines), the
// columns cost at most 8 bytes a frame, and values of every other form keep their text.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <sstream>

#include "core/Exceptions.h"
#include "stats/EncoderLogs.h"
#include "stats/FrameExport.h"
#include "stats/KeptFigures.h"
#include "tests/stats/StatsTestFiles.h"
#include "tests/tools/FixtureFiles.h"

namespace {

struct TLog {
  std::vector<TFrameInfo> Frames;
  TStatsTotals Totals;
  TStatsLayout Layout;
};

TLog Read(const std::string& bytes) {
  TLog log;
  ReadStatsFrames(TStatsText{bytes, {}}, log.Frames, log.Totals, log.Layout);
  return log;
}

std::vector<std::string> Keys(const TStatsLayout& layout) {
  std::vector<std::string> keys;
  for (const TKeptColumn& column : layout.Kept) keys.push_back(column.Key());
  return keys;
}

struct TRealLog {
  const char* Log;
  std::vector<std::string> Keys;  // the columns kept, in the order of the rows
  bool Texts;                     // whether some values keep their text (reference lists of four)
};

void PrintTo(const TRealLog& c, std::ostream* os) { *os << c.Log; }

const TRealLog RealLogs[] = {
    {"log_x264-0.log", {"out", "aq", "ref"}, false},
    {"kept_x264-0.log", {"out", "aq", "ref"}, true},
    {"plan_x264_nombtree-0.log", {"out", "aq", "ref"}, false},
    {"log_x265.log", {"out", "q-aq", "q-noVbv", "q-Rceq", "sc"}, false},
    {"kept_x265.log", {"out", "q-aq", "q-noVbv", "q-Rceq", "sc"}, false},
    {"vbv_x265.log", {"out", "q-aq", "q-noVbv", "q-Rceq", "sc"}, false},
    {"log_mpeg4_bf-0.log", {"out"}, false},
    {"log_mpeg4-0.log", {"out"}, false},
};

class RealLogColumns : public testing::TestWithParam<TRealLog> {};

TEST_P(RealLogColumns, EqualTheRowsOwnTextAtTheirDisplayNumber) {
  const TRealLog& c = GetParam();
  const std::string bytes = ReadBytes(FixtureFile(c.Log));
  const TLog log = Read(bytes);
  ASSERT_EQ(Keys(log.Layout), c.Keys);
  const std::regex in(R"((?:^| )in:(\d+) )");
  // A key's value runs to the next blank; x264's references are counts each followed by one.
  const std::regex value(R"((?:^| )([a-zA-Z-]+):(\S*))"), references(R"( ref:((?:\d+ )*))");
  std::istringstream lines(bytes);
  std::string line;
  int32_t rows = 0;
  size_t checked = 0, texts = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (line.rfind("#options:", 0) == 0 || !std::regex_search(line, m, in)) continue;
    const int32_t frame = std::stoi(m[1]);
    ++rows;
    std::map<std::string, std::string> written;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), value); it != std::sregex_iterator(); ++it)
      written.emplace((*it)[1], (*it)[2]);
    if (std::regex_search(line, m, references)) {
      std::string list = m[1];
      written["ref"] = list.empty() ? list : list.substr(0, list.size() - 1);
    }
    for (const TKeptColumn& column : log.Layout.Kept) {
      ASSERT_TRUE(written.count(column.Key())) << column.Key() << " in " << line;
      EXPECT_EQ(log.Layout.KeptText(column, frame), written[column.Key()])
          << column.Key() << " of frame " << frame;
      ++checked;
    }
  }
  EXPECT_EQ(rows, static_cast<int32_t>(log.Frames.size()));
  EXPECT_EQ(checked, log.Frames.size() * c.Keys.size());
  // At most 8 bytes a frame for all columns together where every value fits its small form.
  size_t bytesHeld = 0;
  for (const TKeptColumn& column : log.Layout.Kept) {
    bytesHeld += column.Bytes();
    texts += column.TextCount();
  }
  EXPECT_EQ(texts > 0, c.Texts);
  if (!c.Texts) {
    EXPECT_LE(bytesHeld, 8 * log.Frames.size() + 16) << c.Log;
  }
}

INSTANTIATE_TEST_SUITE_P(Encodes, RealLogColumns, testing::ValuesIn(RealLogs),
                         [](const testing::TestParamInfo<TRealLog>& info) {
                           std::string name = info.param.Log;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// The scene cut of the x265 fixture is where the second picture starts; the coding numbers of
// a log in display order cost nothing, and a file without the columns keeps none.
TEST(KeptColumns, SceneCutsCodingNumbersAndFilesWithout) {
  const TLog cut = Read(ReadBytes(FixtureFile("kept_x265.log")));
  const TKeptColumn* sc = cut.Layout.KeptColumn("sc");
  ASSERT_NE(sc, nullptr);
  std::vector<int32_t> cuts;
  for (int32_t f = 0; f < static_cast<int32_t>(cut.Frames.size()); ++f)
    if (cut.Layout.KeptNumber(*sc, f) == 1) cuts.push_back(f);
  EXPECT_EQ(cuts, std::vector<int32_t>{50});

  const TLog plain = Read(ReadBytes(FixtureFile("log_mpeg4-0.log")));
  const TKeptColumn* out = plain.Layout.KeptColumn("out");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Bytes(), 0u);
  EXPECT_EQ(plain.Layout.KeptNumber(*out, 7), 7);

  const TLog xvid = Read(ReadBytes(FixtureFile("small.pass")));
  EXPECT_TRUE(xvid.Layout.Kept.empty());
}

// Values in forms the small one cannot give back keep their text exactly; a row without a
// column the first row had keeps nothing for it; a column the first row lacks is not kept.
struct TOddValue {
  const char* Name;
  const char* Row;  // the second row of an x264 log (frame 1)
  const char* Key;
  const char* Text;  // frame 1's value as kept
  std::optional<int64_t> Number;
};

void PrintTo(const TOddValue& c, std::ostream* os) { *os << c.Name; }

const char* const X264Head =
    "#options: fps=25/1\n"
    "in:0 out:0 type:I q:30.00 aq:20.00 tex:8 mv:8 misc:8 imb:1 pmb:0 smb:0 d:- ref:;\n";
const char* const X264Tail = " tex:8 mv:8 misc:8 imb:0 pmb:1 smb:0 d:- ";

const TOddValue OddValues[] = {
    {"Canonical", "out:1 type:P q:30.00 aq:27.86", "aq", "27.86", 2786},
    {"Negative", "out:1 type:P q:30.00 aq:-1.05", "aq", "-1.05", -105},
    {"OneDecimal", "out:1 type:P q:30.00 aq:27.8", "aq", "27.8", 2780},
    {"ThreeDecimals", "out:1 type:P q:30.00 aq:27.864", "aq", "27.864", std::nullopt},
    {"NegativeZero", "out:1 type:P q:30.00 aq:-0.00", "aq", "-0.00", 0},
    {"LeadingZero", "out:1 type:P q:30.00 aq:07.00", "aq", "07.00", 700},
    {"BeyondSixteenBits", "out:1 type:P q:30.00 aq:400.00", "aq", "400.00", 40000},
    {"NotANumber", "out:1 type:P q:30.00 aq:nan", "aq", "nan", std::nullopt},
    {"Comma", "out:1 type:P q:30.00 aq:1,5", "aq", "1,5", std::nullopt},
    {"Missing", "out:1 type:P q:30.00", "aq", "", std::nullopt},
    {"CodingNumberZeros", "out:01 type:P q:30.00 aq:1.00", "out", "01", 1},
    {"CodingNumberFar", "out:70001 type:P q:30.00 aq:1.00", "out", "70001", 70001},
};

class OddKeptValues : public testing::TestWithParam<TOddValue> {};

TEST_P(OddKeptValues, KeepTheirText) {
  const TOddValue& c = GetParam();
  for (const char* refs : {"ref:5 ;\n", "ref:1 2 3 4 ;\n"}) {
    const TLog log = Read(std::string(X264Head) + "in:1 " + c.Row + X264Tail + refs);
    ASSERT_EQ(log.Frames.size(), 2u);
    const TKeptColumn* column = log.Layout.KeptColumn(c.Key);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(log.Layout.KeptText(*column, 1), c.Text);
    EXPECT_EQ(log.Layout.KeptNumber(*column, 1), c.Number);
    EXPECT_EQ(log.Layout.KeptText(*column, 0), c.Key == std::string("aq") ? "20.00" : "0");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, OddKeptValues, testing::ValuesIn(OddValues),
                         [](const testing::TestParamInfo<TOddValue>& info) { return info.param.Name; });

struct TReferences {
  const char* Written;
  const char* Text;
  std::vector<int64_t> Counts;
};

TEST(KeptColumns, ReferenceListsOfEveryLength) {
  const TReferences cases[] = {
      {"ref:;", "", {}},
      {"ref:0 ;", "0", {0}},
      {"ref:77 33 ;", "77 33", {77, 33}},
      {"ref:1 2 65534 ;", "1 2 65534", {1, 2, 65534}},
      {"ref:1 2 3 4 5 ;", "1 2 3 4 5", {1, 2, 3, 4, 5}},
      {"ref:65535 ;", "65535", {65535}},
      {"ref:156 48 12 0 w:4,65,-49,0,2,-127,2,-127 ;", "156 48 12 0", {156, 48, 12, 0}},
      {"ref:5\t6 ;", "5\t6", {5, 6}},
      {"ref:x ;", "x", {}},
  };
  for (const TReferences& c : cases) {
    for (const char* blank : {" ", "  "}) {
      std::string row = std::string("in:1 out:1 type:P q:30.00 aq:1.00") + X264Tail + c.Written + "\n";
      if (std::string(blank) == "  ")
        for (size_t at = row.find(" d:-"); at != std::string::npos; at = row.find(' ', at + 2))
          row.insert(at, " ");
      const TLog log = Read(std::string(X264Head) + row);
      const TKeptColumn* ref = log.Layout.KeptColumn("ref");
      ASSERT_NE(ref, nullptr);
      // Blanks doubled after "d:" leave the general reading alone to read the row.
      std::string expected = c.Text;
      if (std::string(blank) == "  ")
        for (size_t at = expected.find(' '); at != std::string::npos; at = expected.find(' ', at + 2))
          expected.insert(at, " ");
      EXPECT_EQ(log.Layout.KeptText(*ref, 1), expected) << c.Written;
      EXPECT_EQ(ref->Counts(1), c.Counts) << c.Written;
      EXPECT_EQ(log.Layout.KeptText(*ref, 0), "");
    }
  }
}

TEST(KeptColumns, OnlyThoseOfTheFirstRow) {
  const std::string x265 =
      "#options: fps=25/1\n"
      "in:0 out:0 type:I q:27.86 q-aq:24.27 tex:72363 mv:7237 misc:641 icu:920.00 pcu:0.00 scu:0.00 ;\n"
      "in:1 out:1 type:P q:27.86 q-aq:24.27 q-noVbv:27.86 tex:72363 mv:7237 misc:641 icu:920.00 pcu:0.00 "
      "scu:0.00 sc:2 ;\n";
  const TLog log = Read(x265);
  EXPECT_EQ(Keys(log.Layout), (std::vector<std::string>{"out", "q-aq"}));
  // A value of a known key under another format is no column.
  const TLog ffmpeg = Read(
      "in:0 out:0 type:1 q:415 itex:86856 ptex:0 mv:0 misc:2533 fcode:1 bcode:1 mc-var:0 "
      "var:106593 icount:300 skipcount:0 hbits:107 aq:1.00 sc:1;\n");
  EXPECT_EQ(Keys(ffmpeg.Layout), (std::vector<std::string>{"out"}));
}

// A read that fails keeps the columns of the frames it keeps, and nothing of the frames after.
TEST(KeptColumns, AFailedReadKeepsTheColumnsOfTheFramesKept) {
  const std::string bytes = std::string(X264Head) + "in:2 out:1 type:P q:30.00 aq:nan" + X264Tail +
                            "ref:1 ;\n" + "in:1 out:2 type:B q:30.00 aq:31.00" + X264Tail + "ref:4 ;\n" +
                            "in:3 out:3 type:P q:30.00 aq:x";
  TLog log;
  EXPECT_THROW(ReadStatsFrames(TStatsText{bytes, {}}, log.Frames, log.Totals, log.Layout), EInOutError);
  ASSERT_EQ(log.Frames.size(), 3u);
  const TKeptColumn& aq = *log.Layout.KeptColumn("aq");
  EXPECT_EQ(log.Layout.KeptText(aq, 2), "nan");
  EXPECT_EQ(log.Layout.KeptText(aq, 1), "31.00");
  EXPECT_EQ(aq.TextCount(), 1u);
  EXPECT_EQ(log.Layout.KeptText(*log.Layout.KeptColumn("out"), 1), "2");
}

std::string Csv(const TLog& log, const TStatsLayout& layout) {
  std::string text;
  WriteFramesCsv(log.Frames, layout, 0, static_cast<int32_t>(log.Frames.size()) - 1, 25,
                 [&](std::string_view piece) { text += piece; });
  return text;
}

std::vector<std::string> Split(const std::string& text, const std::string& by) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t next; (next = text.find(by, at)) != std::string::npos; at = next + by.size())
    parts.push_back(text.substr(at, next - at));
  parts.push_back(text.substr(at));
  return parts;
}

// The CSV adds one column per kept key after the file's own and before any added column, each
// cell the log's text; without them every byte is as before: the rows less those cells are
// the rows of the same frames without kept columns, and a file without them has none.
TEST(KeptColumnsCsv, OneColumnPerKeyAfterTheFilesOwn) {
  for (const char* name : {"log_x264-0.log", "kept_x264-0.log", "kept_x265.log", "log_mpeg4_bf-0.log"}) {
    const TLog log = Read(ReadBytes(FixtureFile(name)));
    TStatsLayout without = log.Layout;
    without.Kept.clear();
    const std::vector<std::string> rows = Split(Csv(log, log.Layout), "\r\n");
    const std::vector<std::string> plain = Split(Csv(log, without), "\r\n");
    ASSERT_EQ(rows.size(), plain.size()) << name;
    std::string header = FrameCsvHeader;
    for (const TKeptColumn& column : log.Layout.Kept) header += "," + column.Key();
    EXPECT_EQ(rows[0], header) << name;
    EXPECT_EQ(plain[0], FrameCsvHeader);
    for (size_t r = 1; r + 1 < rows.size(); ++r) {
      const auto frame = static_cast<int32_t>(r - 1);
      std::string own = plain[r];
      for (const TKeptColumn& column : log.Layout.Kept) own += "," + log.Layout.KeptText(column, frame);
      ASSERT_EQ(rows[r], own) << name << " frame " << frame;
    }
  }
  const TLog xvid = Read(ReadBytes(FixtureFile("small.pass")));
  const std::vector<std::string> rows = Split(Csv(xvid, xvid.Layout), "\r\n");
  EXPECT_EQ(rows[0], FrameCsvHeader);
  EXPECT_EQ(Split(rows[1], ",").size(), Split(FrameCsvHeader, ",").size());

  const TCsvColumn added{"added", [](int32_t, std::string& cell) { cell = "x"; }};
  std::string text;
  const TLog x264 = Read(ReadBytes(FixtureFile("log_x264-0.log")));
  WriteFramesCsv(
      x264.Frames, x264.Layout, 0, 0, 25, [&](std::string_view piece) { text += piece; },
      std::span<const TCsvColumn>(&added, 1));
  EXPECT_EQ(Split(text, "\r\n")[0], std::string(FrameCsvHeader) + ",out,aq,ref,added");
}

// A value kept as text that holds a comma, a quote or bytes beyond ASCII is quoted as RFC 4180
// asks, its bytes as Latin-1 characters.
TEST(KeptColumnsCsv, OddTextIsQuoted) {
  const std::string bytes =
      std::string(X264Head) + "in:1 out:1 type:P q:30.00 aq:1,\"5\xb5" + X264Tail + "ref:3 ;\n";
  const TLog log = Read(bytes);
  const std::vector<std::string> rows = Split(Csv(log, log.Layout), "\r\n");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_TRUE(rows[2].ends_with(",1,\"1,\"\"5\xc2\xb5\",3")) << rows[2];
}

// The range's figures against the rows' own text: each decimal column's mean per class, the
// frames whose q is not q-noVbv, the scene cuts, the most frames a frame was coded ahead, and
// the references' summed counts; over the whole file and over a part.
TEST(KeptColumnsFigures, AgreeWithTheRows) {
  for (const char* name : {"log_x264-0.log", "kept_x264-0.log", "kept_x265.log", "log_mpeg4_bf-0.log"}) {
    const std::string bytes = ReadBytes(FixtureFile(name));
    const TLog log = Read(bytes);
    std::map<int32_t, std::map<std::string, std::string>> rows;
    std::istringstream lines(bytes);
    const std::regex value(R"((?:^| )([a-zA-Z-]+):(\S*))");
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("in:", 0) != 0) continue;
      std::map<std::string, std::string> row;
      for (auto it = std::sregex_iterator(line.begin(), line.end(), value); it != std::sregex_iterator();
           ++it)
        row.emplace((*it)[1], (*it)[2]);
      const size_t ref = line.find(" ref:");
      if (ref != std::string::npos)
        row["ref"] = line.substr(ref + 5, line.find_first_of(";w", ref + 5) - ref - 5);
      rows[std::stoi(row["in"])] = row;
    }
    ASSERT_EQ(rows.size(), log.Frames.size()) << name;
    const auto classOf = [](const std::string& type) {
      return type == "I" || type == "i" || type == "1" ? 0 : type == "P" || type == "2" ? 1 : 2;
    };
    for (const auto& [first, last] : {std::pair<int32_t, int32_t>{0, 1 << 30}, {10, 40}}) {
      const std::vector<TKeptFigure> figures = KeptFigures(log.Layout, log.Frames, first, last);
      ASSERT_EQ(figures.size(), log.Layout.Kept.size());
      for (const TKeptFigure& figure : figures) {
        const std::string& key = figure.Column->Key();
        double sums[3] = {};
        int64_t counts[3] = {}, moved = 0, cuts = 0, ahead = INT64_MIN;
        int32_t firstCut = -1;
        std::vector<int64_t> refs;
        for (const auto& [in, row] : rows) {
          if (in < first || in > last) continue;
          const std::string& text = row.at(key);
          if (figure.Column->Kind() == TKeptKind::Hundredths) {
            sums[classOf(row.at("type"))] += std::stod(text);
            ++counts[classOf(row.at("type"))];
            moved += text != row.at("q");
          } else if (key == "sc") {
            if (text == "1" && cuts++ == 0) firstCut = in;
          } else if (key == "out") {
            ahead = std::max<int64_t>(ahead, in - std::stoll(text));
          } else {
            std::istringstream list(text);
            size_t i = 0;
            for (int64_t count; list >> count; ++i) {
              if (refs.size() <= i) refs.resize(i + 1);
              refs[i] += count;
            }
          }
        }
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(figure.Count[static_cast<size_t>(k)], counts[k]) << name << " " << key;
          if (counts[k]) {
            EXPECT_NEAR(*figure.Mean(static_cast<TFrameClass>(k)), sums[k] / counts[k], 1e-9)
                << name << " " << key;
          }
        }
        if (key == "q-noVbv") {
          EXPECT_EQ(figure.Moved, moved) << name;
        }
        if (key == "sc") {
          EXPECT_EQ(figure.Set, cuts);
          EXPECT_EQ(figure.FirstSet, firstCut);
        }
        if (key == "out") {
          EXPECT_EQ(figure.MostAhead, ahead) << name;
        }
        if (key == "ref") {
          EXPECT_EQ(figure.CountSums, refs) << name;
        }
      }
    }
  }
}

}  // namespace
