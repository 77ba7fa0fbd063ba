// LoadStats through the graph window: the frame list and the derived fields, progress, a
// second load, a failing file, and a load asked for while one runs.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <sstream>

#include "graph/GraphForm.h"
#include "core/Exceptions.h"
#include "stats/StatsFile.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/stats/StatsTestFiles.h"
#include "tests/tools/Fixtures.h"

namespace {

// A statistics file of the given lengths, one p-frame line each.
std::string StatsText(const std::vector<int32_t>& lengths) {
  std::ostringstream text;
  text << XvidHeader;
  for (size_t i = 0; i < lengths.size(); ++i)
    text << (i == 0 ? 'i' : 'p') << " 2 " << i << " 10 20 " << lengths[i] << " 99\n";
  return text.str();
}

// GoogleTest builds a new fixture for each test, so a test starts with its own window, an empty
// folder and no recorded percents. Members are destroyed in reverse order, which closes the window
// before the folder goes.
class GraphLoad : public testing::Test {
protected:
  std::string WriteFile(const std::string& name, const std::vector<int32_t>& lengths) {
    return Folder.Write(name, StatsText(lengths));
  }
  void Load(const std::string& path) { Form.LoadStats(QString::fromStdString(path)); }
  // Dropping the signal's earlier connections first keeps a second call from recording a percent
  // twice. It drops connections made elsewhere too, so a test that needs its own handler must
  // connect it afterwards.
  void RecordProgress() {
    QObject::disconnect(&Form, &TGraphForm::Progress, nullptr, nullptr);
    QObject::connect(&Form, &TGraphForm::Progress, [this](QObject* Sender, int Percent) {
      EXPECT_EQ(Sender, &Form);
      Percents.push_back(Percent);
    });
  }

  TTempFolder Folder;
  TGraphForm Form;
  std::vector<int> Percents;
};

// The expected records come from running the reader and the smoothing directly on the same file,
// so the test compares the window with those two steps instead of with stored numbers.
TEST_F(GraphLoad, RealEncodeFillsTheListAndTheDerivedFields) {
  const std::string path = FixturePath("bframes.pass").toStdString();
  std::vector<TFrameInfo> expected;
  TStatsTotals totals;
  ReadStatsRecords(path, expected, totals);
  ASSERT_GT(expected.size(), 100u);
  SmoothFrameLengths(expected, nullptr);
  // A cursor away from 0 makes the later check for 0 prove that the load resets it.
  Form.Model().SetCursor(7);
  RecordProgress();

  Load(path);

  ASSERT_EQ(Form.Model().FrameCount(), static_cast<int32_t>(expected.size()));
  EXPECT_EQ(Form.Model().LastFrame(), Form.Model().FrameCount() - 1);
  for (int32_t i = 0; i < Form.Model().FrameCount(); ++i) {
    EXPECT_EQ(Form.Model().Frame(i).Length, expected[i].Length) << i;
    EXPECT_EQ(Form.Model().Frame(i).FrameType, expected[i].FrameType) << i;
    EXPECT_EQ(Form.Model().Frame(i).FilteredLength, expected[i].FilteredLength) << i;
  }
  EXPECT_EQ(Form.Model().TotalSize(), totals.TotalSize);
  EXPECT_EQ(Form.Model().MaxFrameSize(), totals.MaxFrameSize);
  EXPECT_EQ(Form.Model().AverageSize(), totals.TotalSize / Form.Model().FrameCount());
  // The threshold is one and a half times the exact average, taken from the total and not from the
  // truncated AverageSize. For lengths 40, 10 and 30 that is 80 * 1.5 / 3 = 40, where 1.5 * 26
  // would give 39.
  EXPECT_EQ(Form.Model().Threshold(), RoundTiesEven(totals.TotalSize * 1.5L / Form.Model().FrameCount()));
  EXPECT_EQ(Form.Model().Cursor(), 0);
  EXPECT_EQ(Form.StatusPanelText(0), "0");
  EXPECT_EQ(Form.StatusPanelText(1), "I");
  EXPECT_EQ(Form.StatusPanelText(6), QString::number(expected[0].Length));
  EXPECT_TRUE(Form.StatusPanelText(8).startsWith("Average bitrate: "));
  EXPECT_EQ(Form.Geometry().ScrollRange, Form.Geometry().FramesToPixels(Form.Model().FrameCount()));
  ASSERT_FALSE(Percents.empty());
  EXPECT_EQ(Percents.front(), 0);
  EXPECT_EQ(Percents.back(), 100);
  // Sorted and without equal neighbours together mean strictly rising: no percent is reported
  // twice and none goes back.
  EXPECT_TRUE(std::is_sorted(Percents.begin(), Percents.end()));
  EXPECT_EQ(std::adjacent_find(Percents.begin(), Percents.end()), Percents.end());
}

TEST_F(GraphLoad, LeavesTheFileAsItWas) {
  const std::string path = FixturePath("small.pass").toStdString();
  struct stat before {
  }, after{};
  ::stat(path.c_str(), &before);
  const std::string bytes = ReadBytes(path);
  Load(path);
  ::stat(path.c_str(), &after);
  EXPECT_EQ(ReadBytes(path), bytes);
  // Writing the same bytes back would pass the comparison above, so the modification time is
  // compared as well, down to the nanosecond.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A second load starts from an empty list and fresh totals; loading a file twice gives the same.
TEST_F(GraphLoad, SecondLoadReplacesTheFirst) {
  Load(FixturePath("bframes.pass").toStdString());
  // The first file must be longer than the second, or frames left over from it could not show up
  // in the count.
  ASSERT_GT(Form.Model().FrameCount(), 3);
  const std::string small = WriteFile("three.pass", {40, 10, 30});
  for (int round = 0; round < 2; ++round) {
    Load(small);
    ASSERT_EQ(Form.Model().FrameCount(), 3);
    EXPECT_EQ(Form.Model().Frame(0).Length, 40);
    EXPECT_EQ(Form.Model().Frame(0).KBlocks, 0);
    EXPECT_EQ(Form.Model().Frame(2).KBlocks, 2);
    EXPECT_EQ(Form.Model().TotalSize(), 80);
    EXPECT_EQ(Form.Model().MaxFrameSize(), 40);
    // 80 / 3 is 26.67 and the integer division drops the fraction.
    EXPECT_EQ(Form.Model().AverageSize(), 26);
    EXPECT_EQ(Form.Model().Threshold(), 40);
  }
}

TEST_F(GraphLoad, FrameOutsideTheListFails) {
  Load(WriteFile("five.pass", {1, 2, 3, 4, 5}));
  EXPECT_EQ(Form.Model().Frame(4).Length, 5);
  // 5 is the first index past the end, -1 the first before the start. The message has to carry the
  // index as it was asked for.
  for (int32_t index : {5, -1, 1000}) {
    try {
      Form.Model().Frame(index);
      ADD_FAILURE() << "no error for " << index;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

TEST_F(GraphLoad, KeepsZoomFrameRateAndSelection) {
  Load(WriteFile("first.pass", std::vector<int32_t>(500, 100)));
  Form.SetZoom(4);
  Form.Model().SetFps(25);
  // A selection is set as a pair, so each call passes the other end through unchanged. The result,
  // 300 to 120, lies wholly beyond the 50 frames of the second file and must still not be clamped.
  Form.Model().SetSelection(300, Form.Model().SelEnd());
  Form.Model().SetSelection(Form.Model().SelStart(), 120);  // reversed selections stay as they are
  Load(WriteFile("second.pass", std::vector<int32_t>(50, 100)));
  EXPECT_EQ(Form.Model().Zoom(), 4);
  EXPECT_EQ(Form.Model().Fps(), 25);
  EXPECT_EQ(Form.Model().SelStart(), 300);
  EXPECT_EQ(Form.Model().SelEnd(), 120);
}

struct TDerivedCase {
  const char* Name;
  std::vector<int32_t> Lengths;
  int32_t MaxFrameSize, AverageSize, Threshold;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failure
// messages instead of the struct's bytes.
void PrintTo(const TDerivedCase& c, std::ostream* os) { *os << c.Name; }

// The maximum is at least 1, even when no length is above 0. The average truncates towards zero (5
// / 3 gives 1), while the threshold rounds total * 1.5 / count with ties to even: 5 * 1.5 / 3 =
// 2.5 gives 2, and -6 * 1.5 / 2 = -4.5 gives -4.
const TDerivedCase DerivedCases[] = {
    {"OneFrameOfLengthZero", {0}, 1, 0, 0},
    {"FiveOverThreeFrames", {1, 2, 2}, 2, 1, 2},  // 2.5 rounds to even
    {"ThousandOverThreeFrames", {333, 333, 334}, 334, 333, 500},
    {"SevenOverTwoFrames", {3, 4}, 4, 3, 5},                      // 5.25
    {"NegativeLengthsKeepTheMaximumAtOne", {-5, -1}, 1, -3, -4},  // -4.5 rounds to even
};

// GraphLoad already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GraphLoadDerived : public GraphLoad, public testing::WithParamInterface<TDerivedCase> {};

TEST_P(GraphLoadDerived, AverageMaximumAndDefaultThreshold) {
  // An odd value set beforehand shows that the load replaces the threshold, whatever it was.
  Form.Model().SetThreshold(12345);
  Load(WriteFile("case.pass", GetParam().Lengths));
  EXPECT_EQ(Form.Model().MaxFrameSize(), GetParam().MaxFrameSize);
  EXPECT_EQ(Form.Model().AverageSize(), GetParam().AverageSize);
  EXPECT_EQ(Form.Model().Threshold(), GetParam().Threshold);
}

INSTANTIATE_TEST_SUITE_P(Files, GraphLoadDerived, testing::ValuesIn(DerivedCases),
                         [](const testing::TestParamInfo<TDerivedCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST_F(GraphLoad, SumsOfLongFilesDoNotWrap) {
  // Two of these lengths already exceed the 32-bit range, so the total needs 64 bits: 6000000001 /
  // 3 truncates to 2000000000, which fits 32 bits again.
  Load(WriteFile("big.pass", {2000000000, 2000000000, 2000000001}));
  EXPECT_EQ(Form.Model().TotalSize(), int64_t{6000000001});
  EXPECT_EQ(Form.Model().AverageSize(), 2000000000);
  EXPECT_EQ(Form.Model().MaxFrameSize(), 2000000001);
  EXPECT_EQ(Form.Model().Frame(1).FilteredLength, 2000000000);
}

TEST_F(GraphLoad, FileWithoutFramesKeepsTheThresholdAndReportsOneHundred) {
  Load(FixturePath("small.pass").toStdString());
  Form.Model().SetThreshold(777);
  RecordProgress();
  // Neither text holds a frame line: the first has three lines and nothing after them, the second
  // stops within its first line.
  for (const char* text : {"h1\nh2\nh3\n", "only one line"}) {
    Percents.clear();
    Load(Folder.Write("empty.pass", text));
    EXPECT_EQ(Form.Model().FrameCount(), 0);
    EXPECT_EQ(Form.Model().MaxFrameSize(), 1);
    EXPECT_EQ(Form.Model().TotalSize(), 0);
    // Without frames there is no count to divide by. The average then reads 10000, and the
    // threshold is left alone instead of being derived from it.
    EXPECT_EQ(Form.Model().AverageSize(), 10000);
    EXPECT_EQ(Form.Model().Threshold(), 777);
    EXPECT_EQ(Form.Model().Cursor(), 0);
    EXPECT_EQ(Form.StatusPanelText(8), "");
    EXPECT_EQ(Form.StatusPanelText(0), "0");
    EXPECT_EQ(Percents, std::vector<int>{100});
  }
}

// Both ends are included; the result is empty when first is above last.
std::vector<int> Range(int first, int last) {
  std::vector<int> values;
  for (int v = first; v <= last; ++v) values.push_back(v);
  return values;
}

TEST_F(GraphLoad, ProgressOncePerPercentThenOneHundred) {
  RecordProgress();
  Load(WriteFile("ten.pass", std::vector<int32_t>(10, 50)));
  EXPECT_EQ(Percents, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
  Percents.clear();
  Load(WriteFile("thousand.pass", std::vector<int32_t>(1000, 50)));
  // Ten of the 1000 frames share each percent, but only the first of them reports it, which leaves
  // 0 to 99 and the closing 100.
  std::vector<int> expected = Range(0, 99);
  expected.push_back(100);
  EXPECT_EQ(Percents, expected);
}

// A failing line: the records before it and their totals; everything else as before, no
// progress, and the window still paints.
TEST_F(GraphLoad, FailingFileKeepsTheEarlierDerivedValues) {
  SetPlotSize(Form, 400, 200);
  Load(FixturePath("small.pass").toStdString());
  // The cursor must lie beyond the three frames that the failing files leave behind. Picture at
  // the end then paints with a cursor and a scroll range that belong to the longer file.
  Form.MoveCursor(200);
  const int32_t average = Form.Model().AverageSize(), threshold = Form.Model().Threshold(),
                range = Form.Geometry().ScrollRange;
  const QString averageText = Form.StatusPanelText(8);
  RecordProgress();

  // The second file fails on top of the state the first one left, so the values saved above must
  // survive two failures in a row.
  for (const char* name : {"stats-garbage.pass", "stats-overflow.pass"}) {
    try {
      Load(TestDataPath(name).toStdString());
      ADD_FAILURE() << "no error for " << name;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.ErrorCode, 106);
      EXPECT_EQ(e.Message, "Invalid numeric input");
    }
    ASSERT_EQ(Form.Model().FrameCount(), 3) << name;
    EXPECT_EQ(Form.Model().Frame(0).Length, 12736);
    EXPECT_EQ(Form.Model().Frame(2).Length, 10618);
    // Smoothing comes after reading, so a failure while reading leaves the filtered lengths at 0.
    // For the same reason no percent is reported, although three records were read.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Form.Model().Frame(i).FilteredLength, 0);
    EXPECT_EQ(Form.Model().TotalSize(), 12736 + 4297 + 10618);
    EXPECT_EQ(Form.Model().MaxFrameSize(), 12736);
    EXPECT_EQ(Form.Model().AverageSize(), average);
    EXPECT_EQ(Form.Model().Threshold(), threshold);
    EXPECT_EQ(Form.Model().Cursor(), 200);
    EXPECT_EQ(Form.Geometry().ScrollRange, range);
    EXPECT_EQ(Form.StatusPanelText(8), averageText);
    EXPECT_TRUE(Percents.empty());
  }
  const QImage picture = Picture(Form);
  EXPECT_FALSE(picture.isNull());
  // Loading again afterwards works as usual.
  Load(WriteFile("after.pass", {10, 20}));
  EXPECT_EQ(Form.Model().FrameCount(), 2);
  EXPECT_EQ(Form.Model().Cursor(), 0);
}

TEST_F(GraphLoad, FailedOpenChangesNothing) {
  Load(WriteFile("five.pass", {1, 2, 3, 4, 5}));
  // The default for this file would be 15 * 1.5 / 5 = 4.5, rounded to 4, so 99 shows that nothing
  // was derived anew. Unlike a failing line, a failed open also keeps the old list.
  Form.Model().SetThreshold(99);
  RecordProgress();
  try {
    Load(Folder.Path() + "/absent.pass");
    ADD_FAILURE() << "no error";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, 2);
    EXPECT_EQ(e.Message, "File not found");
  }
  EXPECT_EQ(Form.Model().FrameCount(), 5);
  EXPECT_EQ(Form.Model().TotalSize(), 15);
  EXPECT_EQ(Form.Model().MaxFrameSize(), 5);
  EXPECT_EQ(Form.Model().Threshold(), 99);
  EXPECT_TRUE(Percents.empty());
}

// The progress handler pumps events, so a second load may be asked for in the middle of one.
TEST_F(GraphLoad, LoadAskedForDuringALoadIsRefused) {
  const std::string first = WriteFile("first.pass", std::vector<int32_t>(300, 1000));
  const std::string second = WriteFile("second.pass", {5, 6});
  std::vector<std::string> refusals;
  QObject::connect(&Form, &TGraphForm::Progress, [&](QObject*, int Percent) {
    Percents.push_back(Percent);
    if (Percent == 50) {
      // The two lambdas have different types; std::function gives them one, so that a load and a
      // direct AddFrame go through the same check.
      for (const auto& attempt : {std::function<void()>([&] { Load(second); }),
                                  std::function<void()>([&] { Form.Model().AddFrame(TFrameInfo{}); })}) {
        // The refusal is caught inside the handler. If it left the handler, it would end the outer
        // load, which is expected to run to its end.
        try {
          attempt();
        } catch (const Exception& e) {
          refusals.push_back(e.Message);
        }
      }
    }
  });
  Load(first);
  EXPECT_EQ(refusals, (std::vector<std::string>{"A statistics file is being loaded",
                                                "A statistics file is being loaded"}));
  ASSERT_EQ(Form.Model().FrameCount(), 300);
  // Equal lengths smooth to themselves, so any other value would mean that the refused calls had
  // disturbed the list or cut the smoothing short.
  for (int32_t i = 0; i < 300; ++i) ASSERT_EQ(Form.Model().Frame(i).FilteredLength, 1000) << i;
  EXPECT_EQ(Form.Model().TotalSize(), 300000);
  EXPECT_EQ(Percents.back(), 100);
  // Once it has finished, loading works again.
  QObject::disconnect(&Form, &TGraphForm::Progress, nullptr, nullptr);
  // A file of two frames passes 50 percent as well, so the handler had to be disconnected first or
  // it would try its two calls again.
  Load(second);
  EXPECT_EQ(Form.Model().FrameCount(), 2);
  Form.Model().AddFrame(TFrameInfo{});
  EXPECT_EQ(Form.Model().FrameCount(), 3);
}

// A failing progress handler ends the load with its error, and the next load is not refused.
TEST_F(GraphLoad, LoadEndsWhenTheProgressHandlerFails) {
  QObject::connect(&Form, &TGraphForm::Progress, [](QObject*, int Percent) {
    // The error is thrown at the second of ten frames, while the load is still under way, and has
    // to reach the caller of LoadStats.
    if (Percent == 10) throw Exception("handler failed");
  });
  const std::string path = WriteFile("ten.pass", std::vector<int32_t>(10, 50));
  EXPECT_THROW(Load(path), Exception);
  QObject::disconnect(&Form, &TGraphForm::Progress, nullptr, nullptr);
  // This load succeeds only if the mark of a running load was cleared on the way out of the failed
  // one. The last frame's filtered length shows that it ran to the end.
  Load(path);
  EXPECT_EQ(Form.Model().Frame(9).FilteredLength, 50);
}

}  // namespace
