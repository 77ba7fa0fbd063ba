// The second-pass plan against the second passes that x264 and x265 ran on the same first-pass
// logs (made in the test set-up, one thread each), then its rules on hand-made logs, its
// refusals and warnings, and the reading of the options line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <sstream>

#include "core/Exceptions.h"
#include "stats/LogOptions.h"
#include "stats/SecondPass.h"
#include "tests/stats/StatsTestFiles.h"
#include "tests/tools/FixtureFiles.h"

namespace {

// Two kinds of input feed the planner here. For real encodes, PlanSecondPass gets a first-pass
// log, and ReadRows parses the matching second-pass log without the project's own reader, so that
// the two sides are compared frame by frame, second by second and in total. For the rules, Row and
// SmallLog build a five-frame log whose numbers can be worked out by hand. Replace then makes one
// or two edits to that log for most refusals and for each warning case, so the outcome can be
// traced to the edit. The options line is also tested alone, through TLogOptions::FromLog.
struct TActualFrame {
  int32_t Coded = 0;
  double Quantizer = 0;
  double Bits = 0;
};

// A log's rows by display number: coding number, quantizer and bits, read independently.
std::map<int32_t, TActualFrame> ReadRows(const std::string& bytes) {
  std::map<int32_t, TActualFrame> rows;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    // Skips the options line and anything else that is not a frame row.
    if (line.rfind("in:", 0) != 0) continue;
    std::map<std::string, std::string> values;
    // Only the text before the semicolon is split into key:value tokens. Without a semicolon, find
    // gives npos and the whole line is taken.
    std::istringstream tokens(line.substr(0, line.find(';')));
    for (std::string token; tokens >> token;)
      if (const size_t colon = token.find(':'); colon != std::string::npos)
        values[token.substr(0, colon)] = token.substr(colon + 1);
    // A key that the row lacks reads as an empty string here, on which stoi or stod throws, so a
    // malformed fixture fails the test instead of counting as zero. The bits are the sum of
    // texture, motion vectors and the rest.
    rows[std::stoi(values["in"])] = {
        std::stoi(values["out"]), std::stod(values["q"]),
        std::stod(values["tex"]) + std::stod(values["mv"]) + std::stod(values["misc"])};
  }
  return rows;
}

struct TEncodeCase {
  const char* Name;
  double FirstFramesQp;  // the largest mean error of the quantizer over the first 25 coded frames
};

class SecondPassEncodes : public ::testing::TestWithParam<TEncodeCase> {};

TEST_P(SecondPassEncodes, PlanTheQuantizersAndSizesTheSecondPassUsed) {
  const std::string name = GetParam().Name;
  const std::string first = ReadBytes(FixtureFile(name + "-0.log"));
  const std::map<int32_t, TActualFrame> actual = ReadRows(ReadBytes(FixtureFile(name + "-pass2.log")));
  // A target of 0 leaves the choice to the log, whose own bitrate is then expected in TargetKbps.
  const TSecondPassPlan plan = PlanSecondPass(first, 0);
  // This must stop the test on a mismatch, since the loops below index both sides by the same
  // display numbers.
  ASSERT_EQ(plan.Frames.size(), actual.size());
  EXPECT_EQ(plan.TargetKbps, 300);
  EXPECT_EQ(plan.FrameRate, 25);

  // The plan spends the target, 300 kbps over 200 frames at 25 fps, but for what the B frames'
  // own rule adds or saves, which the encoder makes up for later.
  double planned = 0;
  for (const TPlannedFrame& f : plan.Frames) planned += f.Bits;
  // 200 frames at 25 fps last 8 seconds, so the budget is 2,400,000 bits and the plan may miss it
  // by 120,000 either way.
  EXPECT_NEAR(planned / (300000.0 * 8), 1.0, 0.05);

  std::vector<std::pair<int32_t, int32_t>> coded;  // coding number, display number
  for (const auto& [display, row] : actual) coded.emplace_back(row.Coded, display);
  // Pairs sort by their first member, so this gives coding order, while the second member still
  // finds the frame in the plan, which is indexed by display number.
  std::sort(coded.begin(), coded.end());
  double error = 0;
  for (size_t k = 0; k < 25; ++k)
    error += std::fabs(plan.Frames[static_cast<size_t>(coded[k].second)].Quantizer -
                       actual.at(coded[k].second).Quantizer);
  EXPECT_LT(error / 25, GetParam().FirstFramesQp);

  // Every second's planned bits against the second pass's, at the median.
  std::vector<double> seconds;
  // Only whole seconds count; a shorter remainder at the end is dropped. The 200 frames give eight
  // values.
  for (size_t s = 0; s + 25 <= plan.Frames.size(); s += 25) {
    double p = 0, a = 0;
    for (size_t i = s; i < s + 25; ++i) {
      p += plan.Frames[i].Bits;
      a += actual.at(static_cast<int32_t>(i)).Bits;
    }
    seconds.push_back(std::fabs(p / a - 1));
  }
  // Only the middle element has to be in its place, so a full sort is not needed. With eight
  // values that is index 4, the upper of the two middle ones.
  std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
  EXPECT_LT(seconds[seconds.size() / 2], 0.06);
}

// The test name drops the five characters of "plan_", so "plan_x265" runs as "x265".
INSTANTIATE_TEST_SUITE_P(Encoders, SecondPassEncodes,
                         ::testing::Values(TEncodeCase{"plan_x264_mbtree", 0.12},
                                           TEncodeCase{"plan_x264_nombtree", 0.08},
                                           TEncodeCase{"plan_x265", 0.08}),
                         [](const auto& info) { return std::string(info.param.Name).substr(5); });

constexpr const char* X264Options =
    "#options: 320x240 fps=25/1 timebase=1/25 bframes=3 b_pyramid=2 keyint=250 rc=abr mbtree=0 bitrate=300 "
    "ratetol=1.0 qcomp=0.60 qpmin=0 qpmax=69 qpstep=4 ip_ratio=1.40 pb_ratio=1.30 aq=1:1.00\n";

std::string Row(int in, int out, char type, double q, int tex, int intra) {
  std::ostringstream row;
  // A 320x240 picture has 20 x 15 = 300 macroblocks, so the intra and inter counts always add up
  // to 300 and intra must lie between 0 and 300.
  row << "in:" << in << " out:" << out << " type:" << type << " dur:2 cpbdur:2 q:" << q << " aq:" << q
      << " tex:" << tex << " mv:400 misc:300 imb:" << intra << " pmb:" << 300 - intra
      << " smb:0 d:- ref:0 ;\n";
  return row.str();
}

// I P b P in coding order: I0 P2 b1 P4 b3.
std::string SmallLog(const std::string& options = X264Options, int intraOfP4 = 10) {
  return options + Row(0, 0, 'I', 30, 40000, 300) + Row(2, 1, 'P', 33, 9000, 20) +
         Row(1, 2, 'b', 35, 3000, 5) + Row(4, 3, 'P', 33, 9500, intraOfP4) + Row(3, 4, 'b', 35, 3100, 5);
}

TEST(SecondPass, BFramesTakeTheirReferencesQuantizersWithTheOffset) {
  const TSecondPassPlan plan = PlanSecondPass(SmallLog(), 300);
  ASSERT_EQ(plan.Frames.size(), 5u);
  // A quantizer step of 6 doubles the quantizer scale, so a ratio of 1.3 becomes an offset of
  // about 2.27.
  const double pbOffset = 6 * std::log2(1.3);
  // Frame 1 lies between the I frame and a P frame: it follows the P frame.
  EXPECT_NEAR(plan.Frames[1].Quantizer, plan.Frames[2].Quantizer + pbOffset, 1E-9);
  // Frame 3 lies between two P frames, at the same distance from each.
  EXPECT_NEAR(plan.Frames[3].Quantizer, (plan.Frames[2].Quantizer + plan.Frames[4].Quantizer) / 2 + pbOffset,
              1E-9);
  // The I frame stands below the P frames that follow it, by about the I offset.
  EXPECT_NEAR(plan.Frames[2].Quantizer - plan.Frames[0].Quantizer, 6 * std::log2(1.4), 0.6);
}

TEST(SecondPass, AHigherTargetLowersEveryQuantizerAndIsSpent) {
  const std::string log = SmallLog();
  const TSecondPassPlan low = PlanSecondPass(log, 200), high = PlanSecondPass(log, 400);
  for (size_t i = 0; i < low.Frames.size(); ++i)
    EXPECT_LT(high.Frames[i].Quantizer, low.Frames[i].Quantizer) << i;
  for (const TSecondPassPlan* plan : {&low, &high}) {
    double bits = 0;
    for (const TPlannedFrame& f : plan->Frames) bits += f.Bits;
    // Five frames at 25 fps last 0.2 seconds, so the targets allow 40,000 and 80,000 bits, each to
    // be met within 1 %.
    EXPECT_NEAR(bits / (plan->TargetKbps * 1000 * 5 / 25.0), 1.0, 0.01);
  }
}

TEST(SecondPass, FramesOfMostlyIntraBlocksAreOfLowConfidence) {
  // 200 of the 300 blocks of P4 become intra, instead of the default 10.
  const TSecondPassPlan plan = PlanSecondPass(SmallLog(X264Options, 200), 300);
  EXPECT_TRUE(plan.Frames[4].LowConfidence);  // a P frame of two thirds intra blocks
  EXPECT_FALSE(plan.Frames[2].LowConfidence);
  EXPECT_FALSE(plan.Frames[0].LowConfidence);  // an I frame is all intra by nature
}

struct TRefusal {
  const char* Name;
  std::string Log;
  const char* Message;
};

class SecondPassRefusals : public ::testing::TestWithParam<TRefusal> {};

TEST_P(SecondPassRefusals, NameWhyNoPlanCanBeMade) {
  try {
    // Name is converted to a string comparison because comparing two char pointers would compare
    // addresses. Only this case passes a target of its own; the others take the log's.
    PlanSecondPass(GetParam().Log, GetParam().Name == std::string("TargetTooLow") ? 1 : 0);
    // Reached only when no exception was thrown. An exception of another type is not caught below
    // and fails the test too.
    FAIL() << "planned";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.Message, GetParam().Message);
  }
}

// Changes the first occurrence only. If the text is not found, replace throws std::out_of_range,
// so an edit that no longer fits SmallLog cannot go unnoticed.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, SecondPassRefusals,
    ::testing::Values(
        TRefusal{"XviD", XvidHeader + "i 1 300 0 0 5000 200\n",
                 "A second pass can be planned only from an x264 or x265 log; this is an XviD file"},
        TRefusal{
            "FFmpeg",
            "in:0 out:0 type:1 q:236 itex:1000 ptex:0 mv:0 misc:10 fcode:1 bcode:1 mc-var:0 var:0 icount:300 "
            "skipcount:0 hbits:40;\n",
            "A second pass can be planned only from an x264 or x265 log; this is an FFmpeg log"},
        TRefusal{
            "QualityWithoutBitrate", Replace(Replace(SmallLog(), "rc=abr", "rc=crf"), "bitrate=300 ", ""),
            "The log was written with rc=crf and states no bitrate: a second pass needs a target bitrate"},
        TRefusal{"NoFrameRate", Replace(SmallLog(), "fps=25/1 ", ""),
                 "The log states no frame rate: a second pass cannot be planned without one"},
        TRefusal{"KeyMissing", Replace(SmallLog(), " tex:3000", ""),
                 "Line 4 of the x264 log: the key \"tex\" is missing"},
        TRefusal{"FrameRepeated", Replace(SmallLog(), "in:4 out:3", "in:2 out:3"),
                 "Line 5 of the x264 log: the frame number 2 appears a second time"},
        TRefusal{"FrameBeyondTheRows", Replace(SmallLog(), "in:4 out:3", "in:7 out:3"),
                 "Line 5 of the x264 log: the frame number 7 lies beyond the rows of the log"},
        TRefusal{"TargetTooLow", SmallLog(),
                 "The target of 1 kbps is too low: the frames' headers alone need 8 kbps"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TWarningCase {
  const char* Name;
  const char* From;
  const char* To;
  std::vector<std::string> Warnings;
};

class SecondPassWarnings : public ::testing::TestWithParam<TWarningCase> {};

TEST_P(SecondPassWarnings, NameWhatThePlanLeavesOut) {
  const TSecondPassPlan plan = PlanSecondPass(Replace(SmallLog(), GetParam().From, GetParam().To), 0);
  // The whole list is compared, so an extra warning fails as much as a missing one.
  EXPECT_EQ(plan.Warnings, GetParam().Warnings);
}

// "None" replaces a text with itself and so checks the unchanged log. "SliceThreads" has the same
// thread count as "FrameThreads", but sliced_threads=1 must keep the warning away.
INSTANTIATE_TEST_SUITE_P(
    Options, SecondPassWarnings,
    ::testing::Values(
        TWarningCase{"None", "rc=abr", "rc=abr", {}},
        TWarningCase{"Vbv",
                     "rc=abr",
                     "rc=abr vbv_maxrate=400 vbv_bufsize=800",
                     {"VBV is not modelled: peaks will be lower than shown"}},
        TWarningCase{"Zones",
                     "rc=abr",
                     "rc=abr zones=0,100,b=2",
                     {"Zones are not modelled: their frames get the bits of the plan without them"}},
        TWarningCase{"FrameThreads",
                     "rc=abr",
                     "threads=4 rc=abr",
                     {"Frame threads are not modelled: the encode's quantizers follow the plan a few "
                      "frames late"}},
        TWarningCase{"SliceThreads", "rc=abr", "threads=4 sliced_threads=1 rc=abr", {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The first line is in x264's form, with the size in front and key=value pairs; the second is in
// x265's, with input-res and bare switches.
TEST(LogOptions, ReadsBothEncodersLines) {
  const TLogOptions x264 = TLogOptions::FromLog(X264Options);
  EXPECT_EQ(x264.Width, 320);
  EXPECT_EQ(x264.Height, 240);
  EXPECT_EQ(x264.Number("fps"), 25);
  EXPECT_EQ(x264.Number("aq"), 1);  // "1:1.00": the mode
  EXPECT_EQ(x264.Get("rc"), "abr");
  EXPECT_FALSE(x264.Flag("mbtree"));
  // An absent key gives an empty result, which differs from a key that is present with the value
  // 0, such as mbtree.
  EXPECT_FALSE(x264.Get("vbv_maxrate"));

  // The line also starts with a byte order mark and ends in a carriage return, neither of which
  // may reach a key or a value; qcomp stands last, right before that return.
  const TLogOptions x265 = TLogOptions::FromLog(
      "\xEF\xBB\xBF#options: cpuid=1111039 frame-threads=1 fps=30000/1001 input-res=640x360 b-pyramid cutree "
      "no-strict-cbr qcomp=0.60\r\nin:0 ;");
  EXPECT_EQ(x265.Width, 640);
  EXPECT_EQ(x265.Height, 360);
  EXPECT_DOUBLE_EQ(*x265.Number("fps"), 30000.0 / 1001);
  EXPECT_TRUE(x265.Flag("cutree"));
  EXPECT_TRUE(x265.Flag("b-pyramid"));
  // The switch no-strict-cbr is stored under its name without the prefix, with the value "0".
  EXPECT_FALSE(x265.Flag("strict-cbr"));
  EXPECT_EQ(x265.Get("strict-cbr"), "0");
  EXPECT_EQ(x265.Number("qcomp"), 0.6);

  // A log that starts directly with a frame row yields empty options, not an error.
  EXPECT_TRUE(TLogOptions::FromLog("in:0 out:0 type:I ;\n").Empty());
}

}  // namespace
