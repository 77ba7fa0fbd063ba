// The settings store at the level of the windows: read once at start-up before the command
// line, written once at close, every value on its own.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <memory>

#include "app/BrevantisForm.h"
#include "graph/GraphForm.h"
#include "settings/Registry.h"
#include "platform/TextView.h"
#include "platform/WindowPlacement.h"
#include "tests/tools/Fixtures.h"
#include "tests/tools/ScriptedDialogs.h"
#include "video/VideoPlayerForm.h"

namespace {


// The graph and video keys are subkeys of the main one. Both are built from MainPath when the
// program starts, and initialisation follows the order of definition within a file, so MainPath
// has to stay first.
const QString MainPath = QStringLiteral("HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis");
const QString GraphPath = MainPath + QStringLiteral("\\Graph");
const QString VideoPath = MainPath + QStringLiteral("\\Video");

// Prepares the store the next StartUp will read, so it must be called first. Callers pass only key
// sections, since the header line is put in front here. The file is closed on return, which
// flushes the text before the program opens it. An ASSERT here ends only this helper, not the test
// that called it.
void WriteStore(const QByteArray& Text) {
  const QString file = TRegistry::DefaultStoreFile();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write("Windows Registry Editor Version 5.00\n\n" + Text);
}

// A store that cannot be opened is parsed as empty text, so the test goes on and its checks on
// single values decide.
TRegStore ReadStore() {
  QFile in(TRegistry::DefaultStoreFile());
  return TRegStore::Parse(in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
}

// A stored value as text: "sz:...", "dword:N", "hex:..." or "missing".
std::string Stored(const TRegStore& Store, const QString& Key, const char* Name) {
  const TRegKey* key = Store.FindKey(Key);
  // An absent key and an absent value under an existing key give the same result, "missing".
  const TRegValue* v = key ? key->FindValue(QString::fromLatin1(Name)) : nullptr;
  if (!v) return "missing";
  if (v->Type == REG_SZ) return "sz:" + RegDataToText(v->Data).toStdString();
  // The number is read as signed, so a stored ffffffff comes out as "dword:-1". A REG_DWORD whose
  // data is not four bytes long falls through to the hex form.
  if (v->Type == REG_DWORD && v->Data.size() == 4)
    return "dword:" + std::to_string(qFromLittleEndian<int32_t>(v->Data.constData()));
  return "hex:" + v->Data.toHex(',').toStdString();
}

// Keeps the order in which the key holds its values, so a comparison with a vector checks the
// order of writing as well as the names. An absent key gives an empty list.
std::vector<std::string> ValueNames(const TRegStore& Store, const QString& Key) {
  std::vector<std::string> names;
  if (const TRegKey* key = Store.FindKey(Key))
    for (const TRegValue& v : key->Values()) names.push_back(v.Name.toStdString());
  return names;
}

// Looks the view up by object name. The callers use the result without a null check, so renaming
// the widget breaks them.
TTextView* Memo(TBrevantisForm& Form) { return Form.findChild<TTextView*>(QStringLiteral("StatsMemo")); }

// The captions of the recent items: the File menu's items between its first two separators.
QStringList RecentItems(TBrevantisForm& Form) {
  QStringList captions;
  int separators = 0;
  for (QAction* action : Form.findChild<QMenu*>(QStringLiteral("FileMenu"))->actions()) {
    if (action->isSeparator()) {
      // The count is 0 before the first separator and 1 after it, so only items met while it is 1
      // are collected. Two adjacent separators give an empty list; with a single separator the
      // rest of the menu would be taken.
      if (++separators == 2) break;
    } else if (separators == 1) {
      captions.append(action->text());
    }
  }
  return captions;
}

// Fixture that holds one main window per test. The usual order is an optional WriteStore, StartUp,
// checks on the live window, then CloseAndRead and checks on the file. The scripted dialogs are
// shared state, so they are reset before each test, and any message still recorded at the end
// fails it. A test that expects a message must therefore clear it itself.
class SettingsTest : public testing::Test {
protected:
  void SetUp() override { Scripted().Reset(); }
  void TearDown() override { EXPECT_TRUE(Scripted().Messages.empty()) << "a settings failure was shown"; }

  // The fixture owns the window. The reference returned is valid only until CloseAndRead destroys
  // it.
  TBrevantisForm& StartUp(const QStringList& Arguments = {}) {
    FForm = std::make_unique<TBrevantisForm>(Arguments);
    return *FForm;
  }
  // Closes and destroys the window before reading, so whatever either step writes is already in
  // the file. Anything needed from the window for later comparison has to be copied before this
  // call.
  TRegStore CloseAndRead() {
    FForm->close();
    FForm.reset();
    return ReadStore();
  }
  std::unique_ptr<TBrevantisForm> FForm;
};

TEST_F(SettingsTest, FirstRunKeepsTheDefaultsAndCloseCreatesTheThreeKeys) {
  TBrevantisForm& form = StartUp();
  EXPECT_TRUE(form.FRecentFiles.isEmpty());
  EXPECT_EQ(form.FMaxRecentFiles, 4);
  EXPECT_EQ(form.Graph()->Model().Fps(), 23.976L);
  // Taken while the window still exists, because the expected "Left" below depends on where it was
  // placed and cannot be a constant.
  const QRect main = form.frameGeometry();
  const TRegStore store = CloseAndRead();
  EXPECT_FALSE(store.Damaged());
  ASSERT_EQ(store.Keys().size(), 3u);
  // MaxRecentFiles is absent on purpose: the program reads that value but does not write it, so a
  // first run must not create it.
  EXPECT_EQ(ValueNames(store, MainPath),
            (std::vector<std::string>{"Left", "Top", "Width", "Height", "RecentFiles", "Font.Name",
                                      "Font.Charset", "Font.Color", "Font.Size"}));
  EXPECT_EQ(ValueNames(store, GraphPath),
            (std::vector<std::string>{"Left", "Top", "Width", "Height", "FPS", "Axes", "Background", "Text",
                                      "Gridlines", "Threshold", "Average", "Data", "Filtered"}));
  EXPECT_EQ(ValueNames(store, VideoPath), (std::vector<std::string>{"Left", "Top", "Width", "Height"}));
  // The key is held by reference, which is sound because the three paths live at namespace scope
  // for the whole run.
  const struct {
    const QString& key;
    const char* name;
    std::string value;
  } expected[] = {
      // The default sizes and placements are outer frames and are stored as such.
      {MainPath, "Left", "dword:" + std::to_string(main.left())},
      {MainPath, "Width", "dword:1088"},
      {MainPath, "Height", "dword:750"},
      {MainPath, "RecentFiles", "sz:"},
      {MainPath, "Font.Name", "sz:Courier New"},
      {MainPath, "Font.Charset", "dword:1"},
      {MainPath, "Font.Color", "sz:clWindowText"},
      {MainPath, "Font.Size", "dword:12"},
      {GraphPath, "Left", "dword:191"},
      {GraphPath, "Top", "dword:108"},
      {GraphPath, "Width", "dword:1088"},
      {GraphPath, "Height", "dword:750"},
      {GraphPath, "FPS", "hex:60,e5,d0,22,db,f9,37,40"},
      {GraphPath, "Axes", "sz:clBlack"},
      {GraphPath, "Background", "sz:clWhite"},
      {GraphPath, "Text", "sz:clBlack"},
      {GraphPath, "Gridlines", "sz:clSilver"},
      {GraphPath, "Threshold", "sz:clRed"},
      {GraphPath, "Average", "sz:clYellow"},
      {GraphPath, "Data", "sz:clBlack"},
      {GraphPath, "Filtered", "sz:clTeal"},
      {VideoPath, "Left", "dword:396"},
      {VideoPath, "Top", "dword:264"},
      {VideoPath, "Width", "dword:1088"},
      {VideoPath, "Height", "dword:750"},
  };
  // EXPECT rather than ASSERT lets one run report every value that differs.
  for (const auto& e : expected) EXPECT_EQ(Stored(store, e.key, e.name), e.value) << e.name;
}

// One row of the table: the store's text before start, the checks on the running window, and the
// checks on the store after the close. The text is only pointed at, so it must outlive the tests,
// and it ends at its first NUL character.
struct StoreCase {
  const char* name;
  const char* store;
  std::function<void(TBrevantisForm&)> afterStart;
  std::function<void(const TRegStore&)> written;
};

// GoogleTest finds this overload by argument type and prints the case's name on failure instead of
// the raw bytes of the struct.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.name; }

class StoredValuesTest : public SettingsTest, public testing::WithParamInterface<StoreCase> {};

// The body shared by all the cases. The window's checks run before the close because the reference
// they receive ends there. An ASSERT failing inside afterStart leaves only that function, so the
// close and the written checks still run.
TEST_P(StoredValuesTest, AreTakenAtStartAndWrittenAtClose) {
  WriteStore(GetParam().store);
  TBrevantisForm& form = StartUp();
  GetParam().afterStart(form);
  GetParam().written(CloseAndRead());
}

const char* const MainKeyLine = "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis]\n";
const char* const GraphKeyLine = "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Graph]\n";

// The key line already ends with a line break, so the values can be appended directly. Sections
// joined with + need a blank line only for readability of the text, as the first one ends its own
// last line.
std::string Main(const char* Values) { return std::string(MainKeyLine) + Values; }
std::string Graph(const char* Values) { return std::string(GraphKeyLine) + Values; }

// The texts live as long as the test program; the cases only point at them.
const std::string FontColorLower = Main("\"Font.Color\"=\"clwindowtext\"\n");
// The lowest byte of the number is red, so $000000FF is the same colour as clRed and is written
// back under that name.
const std::string FontColorHex = Main("\"Font.Color\"=\"$000000FF\"\n");
// Mixes an unknown name, a known name and a plain number in one key, to show that the bad value
// does not stop the others from being read.
const std::string PurpleIsh =
    Graph("\"Background\"=\"purple-ish\"\n\"Axes\"=\"clNavy\"\n\"Data\"=\"$00123456\"\n");
// 0x19 is 25, a plausible rate, but the value is a dword where the program expects eight binary
// bytes, so the default has to win.
const std::string FpsDword = Graph("\"FPS\"=dword:00000019\n");
const std::string FpsZero = Graph("\"FPS\"=hex:00,00,00,00,00,00,00,00\n");
const std::string FpsNegative = Graph("\"FPS\"=hex:00,00,00,00,00,00,39,c0\n");
// The bytes have the right type and length, so only a check of the number itself can reject them.
const std::string FpsNaN = Graph("\"FPS\"=hex:00,00,00,00,00,00,f8,7f\n");
const std::string TwoOfFive = Main(
    "\"MaxRecentFiles\"=dword:00000002\n"
    "\"RecentFiles\"=\"/m/1.pass,/m/2.avi,/m/3.pass,/m/4.pass,/m/5.pass\"\n");
// ffffffff is read as a signed number and gives a capacity of -1.
const std::string NegativeCapacity =
    Main("\"MaxRecentFiles\"=dword:ffffffff\n\"RecentFiles\"=\"/m/1.pass\"\n");
// Two levels of escaping are at work. Once the C++ literal and the registry text are unescaped,
// the value is "/m/a b.pass",/m/x.avi with the quotes still around the first entry.
const std::string QuotedRecent = Main("\"RecentFiles\"=\"\\\"/m/a b.pass\\\",/m/x.avi\"\n");
const std::string UnquotedRecent = Main("\"RecentFiles\"=\"/m/a b.pass,/m/x.avi\"\n");
// Within a quoted entry a quote is written twice. After both levels of unescaping the value reads
// "/m/say ""hi"".pass",/m/b.avi and its first entry becomes /m/say "hi".pass.
const std::string QuoteInEntry =
    Main("\"RecentFiles\"=\"\\\"/m/say \\\"\\\"hi\\\"\\\".pass\\\",/m/b.avi\"\n");
// In decimal, as left, top, width and height: main 40, 30, 800, 600; graph 10, 20, 600, 400; video
// 50, 60, 400, 300. Each window has its own numbers, so a mix-up between keys shows.
const std::string Bounds = Main(
                               "\"Left\"=dword:00000028\n\"Top\"=dword:0000001e\n"
                               "\"Width\"=dword:00000320\n\"Height\"=dword:00000258\n\n") +
                           Graph(
                               "\"Left\"=dword:0000000a\n\"Top\"=dword:00000014\n"
                               "\"Width\"=dword:00000258\n\"Height\"=dword:00000190\n\n") +
                           "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Video]\n"
                           "\"Left\"=dword:00000032\n\"Top\"=dword:0000003c\n"
                           "\"Width\"=dword:00000190\n\"Height\"=dword:0000012c\n";
// The main window is put at 20000, 20000 with a size of 400 by 300. The graph's top is the largest
// signed 32-bit number, so adding its height of 750 in 32 bits would overflow.
const std::string OffScreen = Main(
                                  "\"Left\"=dword:00004e20\n\"Top\"=dword:00004e20\n"
                                  "\"Width\"=dword:00000190\n\"Height\"=dword:0000012c\n\n") +
                              Graph(
                                  "\"Left\"=dword:0000000a\n\"Top\"=dword:7fffffff\n"
                                  "\"Width\"=dword:00000440\n\"Height\"=dword:000002ee\n");
// Each value has a name the program knows but a type it does not expect there.
const std::string WrongTypes = Main(
                                   "\"Left\"=\"12\"\n\"Font.Size\"=\"20\"\n\"Font.Name\"=dword:00000001\n"
                                   "\"RecentFiles\"=dword:00000001\n\"MaxRecentFiles\"=\"7\"\n\n") +
                               Graph("\"Width\"=hex:01\n\"Axes\"=dword:00000000\n");
const std::string FontValues = Main(
    "\"Font.Name\"=\"DejaVu Sans Mono\"\n\"Font.Size\"=dword:00000014\n\"Font.Charset\"=dword:00000000\n");
// The charset 0x12c is 300, more than a byte can hold. An empty name and a size of zero are
// likewise refused, each leaving its own default in place.
const std::string FontIgnored =
    Main("\"Font.Name\"=\"\"\n\"Font.Size\"=dword:00000000\n\"Font.Charset\"=dword:0000012c\n");

// The last argument turns each case's name into part of the test's name, so names must be unique
// and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValuesTest,
    testing::Values(
        StoreCase{
            "FontColorInLowerCase", FontColorLower.c_str(),
            [](TBrevantisForm& f) { EXPECT_EQ(Memo(f)->FontColor(), clWindowText); },
            [](const TRegStore& s) { EXPECT_EQ(Stored(s, MainPath, "Font.Color"), "sz:clWindowText"); }},
        StoreCase{"FontColorRedInHex", FontColorHex.c_str(),
                  [](TBrevantisForm& f) { EXPECT_EQ(Memo(f)->FontColor(), clRed); },
                  [](const TRegStore& s) { EXPECT_EQ(Stored(s, MainPath, "Font.Color"), "sz:clRed"); }},
        StoreCase{"BackgroundPurpleIshStaysWhite", PurpleIsh.c_str(),
                  [](TBrevantisForm& f) {
                    EXPECT_EQ(f.Graph()->Colors().Background, clWhite);
                    EXPECT_EQ(f.Graph()->Colors().Axes, clNavy);
                    EXPECT_EQ(f.Graph()->Colors().Data, 0x00123456u);
                  },
                  [](const TRegStore& s) {
                    EXPECT_EQ(Stored(s, GraphPath, "Background"), "sz:clWhite");
                    EXPECT_EQ(Stored(s, GraphPath, "Axes"), "sz:clNavy");
                    // A colour without a name is written as a number with eight hex digits, while
                    // the clRed case shows that a named one goes back to its name.
                    EXPECT_EQ(Stored(s, GraphPath, "Data"), "sz:$00123456");
                  }},
        StoreCase{"FpsStoredAsDwordIsIgnored", FpsDword.c_str(),
                  [](TBrevantisForm& f) { EXPECT_EQ(f.Graph()->Model().Fps(), 23.976L); },
                  [](const TRegStore& s) {
                    // The close replaces the dword with the rate in use, in the binary form, so
                    // the wrong type does not survive.
                    EXPECT_EQ(Stored(s, GraphPath, "FPS"), "hex:60,e5,d0,22,db,f9,37,40");
                  }},
        StoreCase{"FpsOfZeroIsTakenAsRead", FpsZero.c_str(),
                  [](TBrevantisForm& f) { EXPECT_EQ(f.Graph()->Model().Fps(), 0.0L); },
                  [](const TRegStore& s) {
                    // Zero is not treated as absent: it is used and written back unchanged, as is
                    // the negative rate in the next case.
                    EXPECT_EQ(Stored(s, GraphPath, "FPS"), "hex:00,00,00,00,00,00,00,00");
                  }},
        StoreCase{"NegativeFpsIsTakenAsRead", FpsNegative.c_str(),
                  [](TBrevantisForm& f) { EXPECT_EQ(f.Graph()->Model().Fps(), -25.0L); },
                  [](const TRegStore& s) {
                    EXPECT_EQ(Stored(s, GraphPath, "FPS"), "hex:00,00,00,00,00,00,39,c0");
                  }},
        StoreCase{"FpsNaNIsIgnored", FpsNaN.c_str(),
                  [](TBrevantisForm& f) { EXPECT_EQ(f.Graph()->Model().Fps(), 23.976L); },
                  [](const TRegStore& s) {
                    EXPECT_EQ(Stored(s, GraphPath, "FPS"), "hex:60,e5,d0,22,db,f9,37,40");
                  }},
        StoreCase{"CapacityTwoKeepsTwoOfFive", TwoOfFive.c_str(),
                  [](TBrevantisForm& f) {
                    EXPECT_EQ(f.FMaxRecentFiles, 2);
                    // The list is cut from the end, so the first two entries of the five stay, in
                    // their order.
                    EXPECT_EQ(f.FRecentFiles, (QStringList{"/m/1.pass", "/m/2.avi"}));
                    EXPECT_EQ(RecentItems(f), (QStringList{"&1 /m/1.pass", "&2 /m/2.avi"}));
                  },
                  [](const TRegStore& s) {
                    // The shortened list replaces the stored one, so the three dropped entries are
                    // gone after the close.
                    EXPECT_EQ(Stored(s, MainPath, "RecentFiles"), "sz:/m/1.pass,/m/2.avi");
                    // Never written, so the stored capacity stays as it was.
                    EXPECT_EQ(Stored(s, MainPath, "MaxRecentFiles"), "dword:2");
                  }},
        StoreCase{"NegativeCapacityKeepsNone", NegativeCapacity.c_str(),
                  [](TBrevantisForm& f) {
                    // The negative number is kept as read rather than raised to zero; it simply
                    // leaves room for no entry.
                    EXPECT_EQ(f.FMaxRecentFiles, -1);
                    EXPECT_TRUE(f.FRecentFiles.isEmpty());
                    EXPECT_TRUE(RecentItems(f).isEmpty());
                  },
                  [](const TRegStore& s) { EXPECT_EQ(Stored(s, MainPath, "RecentFiles"), "sz:"); }},
        StoreCase{"QuotedEntryKeepsItsBlank", QuotedRecent.c_str(),
                  [](TBrevantisForm& f) {
                    EXPECT_EQ(f.FRecentFiles, (QStringList{"/m/a b.pass", "/m/x.avi"}));
                  },
                  [](const TRegStore& s) {
                    // Quotes are put only around the entry that needs them for its blank; the
                    // other is written bare.
                    EXPECT_EQ(Stored(s, MainPath, "RecentFiles"), "sz:\"/m/a b.pass\",/m/x.avi");
                  }},
        StoreCase{"UnquotedBlankSplitsTheEntry", UnquotedRecent.c_str(),
                  [](TBrevantisForm& f) {
                    // Outside quotes a blank separates entries just as a comma does, so two paths
                    // are read as three entries.
                    EXPECT_EQ(f.FRecentFiles, (QStringList{"/m/a", "b.pass", "/m/x.avi"}));
                  },
                  [](const TRegStore& s) {
                    // The split becomes permanent, since the pieces are written back with commas
                    // and the blank is lost.
                    EXPECT_EQ(Stored(s, MainPath, "RecentFiles"), "sz:/m/a,b.pass,/m/x.avi");
                  }},
        StoreCase{"EntryWithADoubleQuoteRoundTrips", QuoteInEntry.c_str(),
                  [](TBrevantisForm& f) {
                    EXPECT_EQ(f.FRecentFiles, (QStringList{"/m/say \"hi\".pass", "/m/b.avi"}));
                  },
                  [](const TRegStore& s) {
                    EXPECT_EQ(Stored(s, MainPath, "RecentFiles"), "sz:\"/m/say \"\"hi\"\".pass\",/m/b.avi");
                  }},
        StoreCase{"BoundsOfTheThreeWindows", Bounds.c_str(),
                  [](TBrevantisForm& f) {
                    EXPECT_EQ(f.frameGeometry(), QRect(40, 30, 800, 600));
                    // The graph and video windows have not been shown yet, so their bounds are
                    // asked of WindowBounds instead of the frame geometry used for the main
                    // window.
                    EXPECT_EQ(WindowBounds(*f.Graph()), (TBounds{10, 20, 600, 400}));
                    EXPECT_EQ(WindowBounds(*f.Video()), (TBounds{50, 60, 400, 300}));
                    // Its frame becomes known at the first show and is taken off the inside.
                    f.Graph()->show();
                    EXPECT_EQ(f.Graph()->frameGeometry(), QRect(10, 20, 600, 400));
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.Graph()));
                    // Checked again once the window is really on screen, because the window system
                    // may move or resize it between the show and that moment.
                    EXPECT_EQ(f.Graph()->frameGeometry(), QRect(10, 20, 600, 400));
                  },
                  [](const TRegStore& s) {
                    EXPECT_EQ(Stored(s, MainPath, "Width"), "dword:800");
                    EXPECT_EQ(Stored(s, GraphPath, "Top"), "dword:20");
                    EXPECT_EQ(Stored(s, VideoPath, "Height"), "dword:300");
                  }},
        StoreCase{"BoundsOffEveryScreenAreShownOnItAndKeptAsStored", OffScreen.c_str(),
                  [](TBrevantisForm& f) {
                    const QRect screen = f.screen()->availableGeometry();
                    EXPECT_TRUE(screen.contains(f.frameGeometry())) << f.frameGeometry().x();
                    // Only the position is corrected; the stored size of 400 by 300 fits and
                    // stays.
                    EXPECT_EQ(f.frameGeometry().size(), QSize(400, 300));
                    f.Graph()->show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.Graph()));
                    // QRect::bottom() is top + height - 1, hence the + 1. With an available area
                    // from 0 to 1079 the expected top is 1080 - 750 = 330, which puts the lower
                    // edge of the frame on that of the screen. The left of 10 needs no correction.
                    EXPECT_EQ(f.Graph()->frameGeometry(), QRect(10, screen.bottom() + 1 - 750, 1088, 750));
                  },
                  [](const TRegStore& s) {
                    // The stored position is written back, not the corrected one, so a run on a
                    // smaller screen does not lose the placement.
                    EXPECT_EQ(Stored(s, MainPath, "Left"), "dword:20000");
                    EXPECT_EQ(Stored(s, MainPath, "Top"), "dword:20000");
                    EXPECT_EQ(Stored(s, GraphPath, "Top"), "dword:2147483647");
                    EXPECT_EQ(Stored(s, GraphPath, "Height"), "dword:750");
                  }},
        StoreCase{"WrongTypesKeepTheDefaults", WrongTypes.c_str(),
                  [](TBrevantisForm& f) {
                    EXPECT_EQ(f.FMaxRecentFiles, 4);
                    EXPECT_TRUE(f.FRecentFiles.isEmpty());
                    EXPECT_EQ(Memo(f)->font().family(), QStringLiteral("Courier New"));
                    EXPECT_EQ(f.Graph()->Colors().Axes, clBlack);
                  },
                  [](const TRegStore& s) {
                    EXPECT_EQ(Stored(s, MainPath, "Font.Size"), "dword:12");
                    // Still the string from the store, because the close does not write this
                    // value. Font.Size, which it does write, has gone from a string to a dword.
                    EXPECT_EQ(Stored(s, MainPath, "MaxRecentFiles"), "sz:7");
                    EXPECT_EQ(Stored(s, GraphPath, "Axes"), "sz:clBlack");
                  }},
        StoreCase{"FontNameSizeAndCharset", FontValues.c_str(),
                  [](TBrevantisForm& f) {
                    EXPECT_EQ(Memo(f)->font().family(), QStringLiteral("DejaVu Sans Mono"));
                    EXPECT_EQ(Memo(f)->font().pointSize(), 20);
                    EXPECT_EQ(Memo(f)->FontCharset(), 0);
                  },
                  [](const TRegStore& s) {
                    EXPECT_EQ(Stored(s, MainPath, "Font.Name"), "sz:DejaVu Sans Mono");
                    EXPECT_EQ(Stored(s, MainPath, "Font.Size"), "dword:20");
                    EXPECT_EQ(Stored(s, MainPath, "Font.Charset"), "dword:0");
                  }},
        StoreCase{"EmptyNameZeroSizeAndWideCharsetAreIgnored", FontIgnored.c_str(),
                  [](TBrevantisForm& f) {
                    EXPECT_EQ(Memo(f)->font().family(), QStringLiteral("Courier New"));
                    // The 300 is dropped as a whole. Cut to one byte it would have become 44.
                    EXPECT_EQ(Memo(f)->FontCharset(), 1);
                  },
                  [](const TRegStore& s) {
                    EXPECT_EQ(Stored(s, MainPath, "Font.Name"), "sz:Courier New");
                    EXPECT_EQ(Stored(s, MainPath, "Font.Size"), "dword:12");
                    EXPECT_EQ(Stored(s, MainPath, "Font.Charset"), "dword:1");
                  }}),
    [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, TheStoreIsReadBeforeTheCommandLine) {
  // Read afterwards, the stored list would replace the file just opened.
  WriteStore(Main("\"MaxRecentFiles\"=dword:00000001\n\"RecentFiles\"=\"/m/old.pass\"\n").c_str());
  const QString stats = FixturePath(QStringLiteral("small.pass"));
  // The capacity of 1 makes the order visible: the file opened from the command line pushes the
  // stored entry out, so just one of the two can be left.
  TBrevantisForm& form = StartUp({stats});
  EXPECT_EQ(form.FRecentFiles, QStringList{stats});
  // The path is expected without quotes, which holds as long as the fixture's path contains no
  // blank or other character that makes an entry quoted.
  EXPECT_EQ(Stored(CloseAndRead(), MainPath, "RecentFiles"), "sz:" + stats.toStdString());
}

TEST_F(SettingsTest, AVideoOpenedAtStartUpFitsItsPictureWhateverSizeIsStored) {
  // Stored are left 100, top 80, width 600 and height 500. The position must be used, while the
  // size must give way to the picture's 320 by 240.
  WriteStore("[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Video]\n"
             "\"Left\"=dword:00000064\n\"Top\"=dword:00000050\n"
             "\"Width\"=dword:00000258\n\"Height\"=dword:000001f4\n");
  TBrevantisForm& form = StartUp({FixturePath(QStringLiteral("small.avi"))});
  ASSERT_TRUE(form.Video()->isVisible());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Video()));
  const QWidget* panel = form.Video()->findChild<QWidget*>(QStringLiteral("DisplayPanel"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->contentsRect().size(), QSize(320, 240));
  EXPECT_EQ(form.Video()->frameGeometry().topLeft(), QPoint(100, 80));
}

TEST_F(SettingsTest, ADamagedStoreStartsWithDefaultsAndIsKeptAsBackup) {
  // The length is given for the first part because it contains a NUL, at which a plain C string
  // would end.
  const QByteArray garbage =
      QByteArray("\x00\xff\x13", 3) + "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis]\n\"Left\"=\n\x80";
  {
    // Written by hand rather than through WriteStore, which would put a valid header before the
    // garbage. The block closes the file before the program starts.
    const QString file = TRegistry::DefaultStoreFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(garbage);
  }
  TBrevantisForm& form = StartUp();
  EXPECT_EQ(form.FMaxRecentFiles, 4);
  const TRegStore store = CloseAndRead();
  // The close writes a fresh, readable store in place of the damaged one.
  EXPECT_EQ(Stored(store, GraphPath, "Axes"), "sz:clBlack");
  QFile backup(TRegistry::DefaultStoreFile() + QStringLiteral(".bak"));
  ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
  // The backup must match byte for byte, so nothing of the user's old file is lost. The fixture's
  // TearDown also requires that no message was shown.
  EXPECT_EQ(backup.readAll(), garbage);
}

TEST_F(SettingsTest, AnotherProgramsKeysSurviveTheClose) {
  // Covers two things the program does not know: a foreign key, and an unknown value inside its
  // own main key, which is rewritten at the close.
  WriteStore("[HKEY_CURRENT_USER\\Software\\Other]\n\"Theirs\"=\"kept\"\n\n" +
             QByteArray(Main("\"Unknown\"=hex:01,02\n").c_str()));
  StartUp();
  const TRegStore store = CloseAndRead();
  EXPECT_EQ(Stored(store, QStringLiteral("HKEY_CURRENT_USER\\Software\\Other"), "Theirs"), "sz:kept");
  EXPECT_EQ(Stored(store, MainPath, "Unknown"), "hex:01,02");
}

// The close writes the three keys in one save; one that fails is said once, through the
// program's error handler, and the store stays as it was.
TEST_F(SettingsTest, AFailedSaveIsSaidOnceAndKeepsTheStore) {
  WriteStore("[HKEY_CURRENT_USER\\Software\\Other]\n\"Theirs\"=\"kept\"\n\n");
  const QString file = TRegistry::DefaultStoreFile();
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray before = in.readAll();
  // A directory under the lock file's name makes locking fail without relying on file permissions.
  ASSERT_TRUE(QDir().mkdir(file + QStringLiteral(".lock")));
  StartUp();
  // Called for the close alone; the store is compared as raw bytes below instead of parsed.
  CloseAndRead();
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  // arg() replaces both occurrences of %1 with the same path.
  EXPECT_EQ(Scripted().Messages[0].Text,
            QStringLiteral("Failed to save the settings in '%1': cannot lock it: '%1.lock' is not a lock file.")
                .arg(file));
  EXPECT_EQ(Scripted().Messages[0].Caption, QStringLiteral("Brevantis"));
  // The message was expected, so it is removed before TearDown checks that none is left.
  Scripted().Messages.clear();
  QFile after(file);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), before);
}

}  // namespace
