// The settings through their schema: what a stored value reads as (its type and its setting's
// rule), what a write leaves in the file, and the sparse settings that a store of defaults
// lacks but that can always be set back.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "settings/SettingsStore.h"

namespace {

// Gives each test a store file in a temporary directory of its own, so values cannot leak from one
// test to another. Values go in either as raw registry writes on a setting's key or through a
// write store and its Save. They come out through a newly made read store, or through a bare check
// that the name is there. The table cases pair one raw write with one read turned into text, which
// lets settings of different types share a single parameterized test; the plain tests after it
// cover defaults, the round trip, access and sparse settings.
class SettingsStoreTest : public testing::Test {
protected:
  // Values as another program might have left them, on the setting's own key.
  void Raw(TSettingsKey Key, const std::function<void(TRegistry&)>& Write) {
    TRegistry registry(KEY_ALL_ACCESS, FFile);
    registry.SetRootKey(HKEY_CURRENT_USER);
    // A fatal assertion returns only from this helper: if the key cannot be opened, Write is not
    // called and the failure is recorded, but the calling test runs on.
    ASSERT_TRUE(registry.OpenKey(SettingsKeyPath(Key), true));
    Write(registry);
    registry.CloseKey();
  }
  // Looks only for the name, whatever the value's type or content, where Read gives nothing both
  // for a missing value and for a refused one. A key that cannot be opened counts as not stored,
  // because the && stops before ValueExists.
  bool Stored(TSettingsKey Key, const char* Name) {
    TRegistry registry(KEY_QUERY_VALUE, FFile);
    registry.SetRootKey(HKEY_CURRENT_USER);
    return registry.OpenKey(SettingsKeyPath(Key), false) && registry.ValueExists(QString::fromLatin1(Name));
  }
  TSettingsStore Reader() { return TSettingsStore(TSettingsStore::TAccess::Read, FFile); }

  QTemporaryDir FDir;
  // Built from FDir, so it must stay declared after it: members are initialized in the order of
  // their declaration.
  const QString FFile = FDir.filePath(QStringLiteral("store.reg"));
};

// A raw value, and what the setting reads it as ("-" for nothing).
struct ReadCase {
  const char* Name;
  TSettingsKey Key;
  std::function<void(TRegistry&)> Store;
  std::function<std::string(TSettingsStore&)> Read;
  std::string Expected;
};

// GoogleTest finds this by argument type and prints the case's name in messages; without it a case
// would show as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }

template <class T>
std::function<std::string(TSettingsStore&)> Reads(const TSetting<T>& Setting) {
  // The setting is captured by reference, so it must outlive the returned function. The cases are
  // built when the suite is registered and read later, when the tests run; a temporary setting
  // would dangle.
  return [&Setting](TSettingsStore& Store) -> std::string {
    const std::optional<T> value = Store.Read(Setting);
    if (!value) return "-";
    // The branches not taken are discarded for each T, so toStdString needs to compile only for
    // QString. A rate is narrowed to double and gets six decimals, 25 becoming "25.000000"; a bool
    // is promoted to int and gives "1" or "0".
    if constexpr (std::is_same_v<T, QString>)
      return value->toStdString();
    else if constexpr (std::is_same_v<T, Extended>)
      return std::to_string(static_cast<double>(*value));
    else
      return std::to_string(*value);
  };
}

std::function<void(TRegistry&)> Int(const char* Name, int32_t Value) {
  // The copy capture copies the pointer, not the characters, so Name must be a literal or
  // something else that lives as long as the case. The same holds for the two helpers below.
  return [=](TRegistry& r) { r.WriteInteger(QString::fromLatin1(Name), Value); };
}
std::function<void(TRegistry&)> Text(const char* Name, const char* Value) {
  return [=](TRegistry& r) { r.WriteString(QString::fromLatin1(Name), QString::fromUtf8(Value)); };
}
std::function<void(TRegistry&)> Real(const char* Name, double Value) {
  return [=](TRegistry& r) { r.WriteFloat(QString::fromLatin1(Name), Value); };
}

// Takes the parameter through WithParamInterface because the fixture is already a testing::Test;
// TestWithParam would bring in a second one.
class StoredValue : public SettingsStoreTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(StoredValue, ReadsByItsTypeAndRule) {
  const ReadCase& c = GetParam();
  Raw(c.Key, c.Store);
  TSettingsStore store = Reader();
  EXPECT_EQ(c.Read(store), c.Expected);
}

using K = TSettingsKey;
// Limits are tried from both sides: sizes 1 and 1000 are read, 0 and 1001 are not; charsets 0 and
// 255 are, -1 and 256 are not. A value of the wrong type gives nothing instead of being converted,
// as with the text "12" for a size. Colours are compared as decimal numbers, so $00123456 is
// expected as 1193046. Case names become part of the test names, so they must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredValue,
    testing::Values(
        ReadCase{"RateAsStored", K::Graph, Real("FPS", 25), Reads(Settings::Fps), "25.000000"},
        ReadCase{"RateZero", K::Graph, Real("FPS", 0), Reads(Settings::Fps), "0.000000"},
        ReadCase{"RateNegative", K::Graph, Real("FPS", -5), Reads(Settings::Fps), "-5.000000"},
        ReadCase{"RateNaN", K::Graph, Real("FPS", std::nan("")), Reads(Settings::Fps), "-"},
        ReadCase{"RateInfinite", K::Graph, Real("FPS", std::numeric_limits<double>::infinity()),
                 Reads(Settings::Fps), "-"},
        ReadCase{"RateAsInteger", K::Graph, Int("FPS", 25), Reads(Settings::Fps), "-"},
        ReadCase{"RateOnAnotherKey", K::Main, Real("FPS", 25), Reads(Settings::Fps), "-"},
        ReadCase{"SizeSmallest", K::Main, Int("Font.Size", 1), Reads(Settings::FontSize), "1"},
        ReadCase{"SizeLargest", K::Main, Int("Font.Size", 1000), Reads(Settings::FontSize), "1000"},
        ReadCase{"SizeZero", K::Main, Int("Font.Size", 0), Reads(Settings::FontSize), "-"},
        ReadCase{"SizeTooLarge", K::Main, Int("Font.Size", 1001), Reads(Settings::FontSize), "-"},
        ReadCase{"SizeAsText", K::Main, Text("Font.Size", "12"), Reads(Settings::FontSize), "-"},
        ReadCase{"CharsetZero", K::Main, Int("Font.Charset", 0), Reads(Settings::FontCharset), "0"},
        ReadCase{"CharsetByte", K::Main, Int("Font.Charset", 255), Reads(Settings::FontCharset), "255"},
        ReadCase{"CharsetTooLarge", K::Main, Int("Font.Charset", 256), Reads(Settings::FontCharset), "-"},
        ReadCase{"CharsetNegative", K::Main, Int("Font.Charset", -1), Reads(Settings::FontCharset), "-"},
        ReadCase{"FontName", K::Main, Text("Font.Name", "Mono \xc3\xa9"), Reads(Settings::FontName),
                 "Mono \xc3\xa9"},
        ReadCase{"FontNameEmpty", K::Main, Text("Font.Name", ""), Reads(Settings::FontName), "-"},
        ReadCase{"RecentEmpty", K::Main, Text("RecentFiles", ""), Reads(Settings::RecentFiles), ""},
        ReadCase{"RecentMissing", K::Main, Int("Other", 1), Reads(Settings::RecentFiles), "-"},
        ReadCase{"CapacityAnyNumber", K::Main, Int("MaxRecentFiles", -7), Reads(Settings::MaxRecentFiles),
                 "-7"},
        ReadCase{"ColourName", K::Graph, Text("Axes", "clRed"), Reads(Settings::AxesColor), "255"},
        ReadCase{"ColourNumber", K::Graph, Text("Axes", "$00123456"), Reads(Settings::AxesColor), "1193046"},
        ReadCase{"ColourNoColour", K::Graph, Text("Axes", "reddish"), Reads(Settings::AxesColor), "-"},
        ReadCase{"ColourAsInteger", K::Graph, Int("Axes", 255), Reads(Settings::AxesColor), "-"},
        ReadCase{"SwitchOn", K::Graph, Int("QuantLane", 1), Reads(Settings::QuantLane), "1"},
        ReadCase{"SwitchAnyNumberIsOn", K::Graph, Int("QuantLane", -2), Reads(Settings::QuantLane), "1"},
        ReadCase{"SwitchOff", K::Graph, Int("QuantLane", 0), Reads(Settings::QuantLane), "0"},
        ReadCase{"SwitchAsText", K::Graph, Text("QuantLane", "1"), Reads(Settings::QuantLane), "-"},
        ReadCase{"BoundsOnTheirKey", K::Video, Int("Left", -20), Reads(Settings::VideoBounds.Left), "-20"},
        ReadCase{"BoundsOfAnotherWindow", K::Video, Int("Left", -20), Reads(Settings::GraphBounds.Left),
                 "-"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.Name); });

TEST_F(SettingsStoreTest, NothingStoredReadsAsTheDefault) {
  TSettingsStore store = Reader();
  // The L suffix matters: 23.976 has no exact binary form, so a double literal could differ from a
  // default held in a wider type.
  EXPECT_EQ(store.ReadOr(Settings::Fps), 23.976L);
  EXPECT_EQ(store.ReadOr(Settings::MaxRecentFiles), 4);
  EXPECT_EQ(store.ReadOr(Settings::BackgroundColor), clWhite);
  EXPECT_FALSE(store.ReadOr(Settings::ClassColors));
}

TEST_F(SettingsStoreTest, WhatIsWrittenReadsBackAfterTheSave) {
  {
    // The inner block destroys the writer before the reader is made, so what is read below can't
    // come from a writer still alive.
    TSettingsStore store(TSettingsStore::TAccess::Write, FFile);
    store.Write(Settings::Fps, 30000.0L / 1001);
    store.Write(Settings::FontName, QStringLiteral("Mono \u00e9"));
    // A system colour constant, not a plain RGB value; it has to come back as the same constant,
    // not as the colour it stands for.
    store.Write(Settings::FontColor, clBtnFace);
    store.Write(Settings::MainBounds.Left, std::numeric_limits<int32_t>::min());
    store.Write(Settings::IntervalBars, true);
    store.Save();
  }
  TSettingsStore store = Reader();
  // The rate passes through double precision.
  EXPECT_EQ(store.Read(Settings::Fps), static_cast<Extended>(static_cast<double>(30000.0L / 1001)));
  EXPECT_EQ(store.Read(Settings::FontName), QStringLiteral("Mono \u00e9"));
  EXPECT_EQ(store.Read(Settings::FontColor), clBtnFace);
  EXPECT_EQ(store.Read(Settings::MainBounds.Left), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(store.Read(Settings::IntervalBars), true);
}

// A reader never writes, a writer never reads.
TEST_F(SettingsStoreTest, AccessIsOneWay) {
  // Gives both directions something to fail on: a write let through would turn the 25 into 50, and
  // a writer that did read would return 25 instead of nothing.
  Raw(K::Graph, Real("FPS", 25));
  {
    TSettingsStore store = Reader();
    store.Write(Settings::Fps, 50);
    store.Save();
  }
  TSettingsStore writer(TSettingsStore::TAccess::Write, FFile);
  EXPECT_EQ(writer.Read(Settings::Fps), std::nullopt);
  EXPECT_EQ(Reader().Read(Settings::Fps), 25);
}

// A sparse setting at its default is written only over a value stored already, which the
// writer learns only when its save meets the file: it has not read it before.
TEST_F(SettingsStoreTest, ASparseSettingAtItsDefaultReplacesOnlyAStoredValue) {
  {
    TSettingsStore store(TSettingsStore::TAccess::Write, FFile);
    store.Write(Settings::QuantLane, false);
    store.Write(Settings::IFrameColor, Settings::IFrameColor.Default);
    store.Write(Settings::Fps, Settings::Fps.Default);  // not sparse: always written
    store.Save();
  }
  EXPECT_FALSE(Stored(K::Graph, "QuantLane"));
  EXPECT_FALSE(Stored(K::Graph, "IFrames"));
  EXPECT_TRUE(Stored(K::Graph, "FPS"));

  // Neither sparse name is in the file when these writes are given. A writer that decided at once
  // would drop them, and the 1 stored for QuantLane below would survive the save.
  TSettingsStore writer(TSettingsStore::TAccess::Write, FFile);
  writer.Write(Settings::QuantLane, false);
  writer.Write(Settings::IFrameColor, Settings::IFrameColor.Default);
  // Stored by another program after the writes were given.
  Raw(K::Graph, [](TRegistry& r) {
    r.WriteInteger(QStringLiteral("QuantLane"), 1);
    r.WriteString(QStringLiteral("IFrames"), QStringLiteral("clRed"));
  });
  writer.Save();
  // Compares with an optional, so an empty result fails too: the save has to store false over the
  // 1, not just remove the value.
  EXPECT_EQ(Reader().Read(Settings::QuantLane), false);
  EXPECT_EQ(Reader().Read(Settings::IFrameColor), Settings::IFrameColor.Default);
}

}  // namespace
