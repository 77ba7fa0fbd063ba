/*
 * Exercises the settings store at two levels: TRegStore, which parses and serializes the text
 * format, and TRegistry, which opens keys, reads and writes values and saves them to a file. Tests
 * mostly write a file, act through a TRegistry in an inner block, and inspect the bytes or a
 * second object after the block, because closing or destroying the object is what saves. The race
 * tests start this same binary again as a second process, steered by environment variables that a
 * static initializer checks before the test runner begins.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

#include "settings/Registry.h"
#include "tests/tools/FileBytes.h"

namespace {

// The leading backslash makes the path absolute, counted from the root key, whatever key is open
// at the time.
const char* const MainKey = "\\Software\\Tamberlow\\Brevantis";

// Saves Count integers "<Who>.<i>" = i into one key, one save each, as the race test's two
// processes do at the same time.
void SaveLoop(const QString& store, const QString& who, int count, bool report) {
  // The value equals the index in its name, so a reader can tell a lost save from a wrong one.
  for (int i = 0; i < count; ++i) {
    // A fresh object per round makes each round a full cycle of reading, merging and saving, which
    // gives the two processes many chances to collide.
    TRegistry registry(KEY_WRITE, store);
    registry.OpenKey(QStringLiteral("\\Software\\Race"), true);
    registry.WriteInteger(who + u'.' + QString::number(i), i);
    // Closing explicitly lets a failed save throw here; the destructor would keep it silent.
    registry.CloseKey();
    // The line goes out after the save is finished, so whoever counts lines knows that at least
    // that many values are in the file. Without the flush, output to a pipe would sit in the
    // buffer.
    if (report) {
      std::puts("saved");
      std::fflush(stdout);
    }
  }
}

// This test binary started again with BREVANTIS_RACE_STORE set is the second process of the
// race tests: it saves in a loop and ends before any test runs.
const bool RaceChild = [] {
  // This runs during static initialization, before main. In an ordinary run the variable is unset
  // and the tests proceed.
  const QByteArray store = qgetenv("BREVANTIS_RACE_STORE");
  if (store.isEmpty()) return false;
  // An exception from a save would leave a static initializer and terminate the child, which the
  // parent sees as an abnormal exit.
  SaveLoop(QString::fromLocal8Bit(store), QString::fromLocal8Bit(qgetenv("BREVANTIS_RACE_WHO")),
           qEnvironmentVariableIntValue("BREVANTIS_RACE_COUNT"), true);
  // Ends the process without returning to main, so the child never runs the tests and cannot start
  // children of its own.
  std::_Exit(0);
}();

// Gives each test its own temporary folder, removed with the fixture. The store file does not
// exist until a test or a save creates it.
class RegistryTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FFile = FDir.filePath(QStringLiteral("Brevantis.reg"));
  }
  QTemporaryDir FDir;
  QString FFile;
};

// ---- The file format ----

TEST_F(RegistryTest, WritesTheEditorsExportLayoutExactly) {
  {
    // The inner block matters: the destructor writes the file, so it has to run before the bytes
    // are compared.
    TRegistry registry(KEY_WRITE, FFile);
    ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(MainKey), true));
    registry.WriteInteger(QStringLiteral("Left"), 10);
    // Integers are stored as 32-bit two's complement, so -2 appears as fffffffe.
    registry.WriteInteger(QStringLiteral("Neg"), -2);
    // Quotes inside a string are escaped with a backslash, and so are backslashes themselves, as
    // the next value shows with C:\dir\.
    registry.WriteString(QStringLiteral("RecentFiles"), QStringLiteral("\"/home/u/a b.pass\",/home/u/x.avi"));
    registry.WriteString(QStringLiteral("Path"), QStringLiteral("C:\\dir\\"));
    registry.WriteString(QStringLiteral("Empty"), QString());
    // A line break cannot stand inside a quoted line, so this string is written as hex(1): UTF-16
    // little-endian with a closing zero, 61,00,0a,00,62,00,00,00.
    registry.WriteString(QStringLiteral("Line"), QStringLiteral("a\nb"));
    registry.WriteString(QStringLiteral("Größe"), QStringLiteral("çà"));
    registry.WriteInteger(QStringLiteral("left"), 11);  // the first spelling stays
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Graph"), true));
    // A float is stored as the eight bytes of the double, lowest first, so nothing is lost to
    // decimal rounding.
    registry.WriteFloat(QStringLiteral("FPS"), 23.976);
    registry.WriteExpandString(QStringLiteral("Home"), QStringLiteral("%H%"));
    // Negative zero compares equal to zero, but its sign bit must survive as the 80 in the last
    // byte.
    registry.WriteFloat(QStringLiteral("Zero"), -0.0);
    // The empty name stands for the key's default value, written as @ without quotes.
    registry.WriteString(QString(), QStringLiteral("default"));
    // No value follows, yet the key must still get a section of its own in the file.
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Tamberlow\\Brevantis\\Video"), true));
  }
  EXPECT_EQ(ReadBytes(FFile).toStdString(),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis]\n"
            "\"Left\"=dword:0000000b\n"
            "\"Neg\"=dword:fffffffe\n"
            "\"RecentFiles\"=\"\\\"/home/u/a b.pass\\\",/home/u/x.avi\"\n"
            "\"Path\"=\"C:\\\\dir\\\\\"\n"
            "\"Empty\"=\"\"\n"
            "\"Line\"=hex(1):61,00,0a,00,62,00,00,00\n"
            "\"Größe\"=\"çà\"\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Graph]\n"
            "\"FPS\"=hex:60,e5,d0,22,db,f9,37,40\n"
            "\"Home\"=hex(2):25,00,48,00,25,00,00,00\n"
            "\"Zero\"=hex:00,00,00,00,00,00,00,80\n"
            "@=\"default\"\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Video]\n"
            "\n");
}

// Mixes good lines with broken ones, so a reader must skip a bad line without losing its
// neighbours. The hex values fold over lines with a trailing backslash, a section with a minus
// sign names a deleted key, and the last section repeats the Graph key in other letter cases to
// add one more value.
const char* const HandWritten =
    "Windows Registry Editor Version 5.00\n"
    "\n"
    "; written by hand\n"
    "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis]\n"
    "\"Left\"=dword:00000064\n"
    "\"Quote\"=\"say \\\"hi\\\"\"\n"
    "\"Back\\\\slash\"=\"C:\\\\a\\\\b\"\n"
    "@=\"default\"\n"
    "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
    "\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,18,\\\n"
    "  19,1a,1b,1c\n"
    "this line is junk\n"
    "\"Broken\"=dword:xyz\n"
    "\"Unterminated=\"abc\n"
    "\"TooLong\"=dword:123456789\n"
    "\"BadHex\"=hex:1,2g\n"
    "\"Deleted\"=-\n"
    "\"Short\"=dword:1\n"
    "  \"Indented\" = \"still read\"  \n"
    "\"Trailing\"=\"x\" junk\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Graph]\n"
    "\"FPS\"=hex:60,e5,\\\n"
    "  d0,22,\\\n"
    "  db,f9,37,40\n"
    "\"Axes\"=\"clBlack\"\n"
    "\"Empty\"=hex:\n"
    "\n"
    "[-HKEY_CURRENT_USER\\Software\\Gone]\n"
    "\"Orphan\"=dword:00000001\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\tamberlow\\brevantis\\graph]\n"
    "\"Text\"=\"clRed\"\n";

// Encodes as UTF-16 little-endian behind a byte order mark: the letter A becomes 41 00.
QByteArray Utf16WithBom(const QByteArray& utf8) {
  const QString text = QString::fromUtf8(utf8);
  // The explicit length takes exactly the two mark bytes.
  QByteArray bytes("\xFF\xFE", 2);
  for (QChar c : text) {
    bytes.append(static_cast<char>(c.unicode() & 0xFF));
    bytes.append(static_cast<char>(c.unicode() >> 8));
  }
  return bytes;
}

// A way of encoding the same text. The name also becomes the test's suffix, so it may hold only
// characters that a test name allows.
struct EncodingCase {
  const char* name;
  std::function<QByteArray(const QByteArray&)> encode;
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class HandWrittenFileTest : public RegistryTest, public testing::WithParamInterface<EncodingCase> {};

// Runs the same expectations against each encoding, so the byte form of the file must make no
// difference to the values read.
TEST_P(HandWrittenFileTest, ReadsEveryValueTypeAndSkipsBrokenLines) {
  WriteBytes(FFile, GetParam().encode(HandWritten));
  TRegistry registry(KEY_READ, FFile);
  ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(MainKey), false));
  // The file spells it Left with dword 00000064, which is 100; names match without regard to case.
  EXPECT_EQ(registry.ReadInteger(QStringLiteral("left")), 100);
  EXPECT_EQ(registry.ReadString(QStringLiteral("Quote")), QStringLiteral("say \"hi\""));
  EXPECT_EQ(registry.ReadString(QStringLiteral("Back\\slash")), QStringLiteral("C:\\a\\b"));
  EXPECT_EQ(registry.ReadString(QString()), QStringLiteral("default"));
  EXPECT_EQ(registry.ReadString(QStringLiteral("Expand")), QStringLiteral("%A%"));
  EXPECT_EQ(registry.ReadInteger(QStringLiteral("Short")), 1);
  EXPECT_EQ(registry.ReadString(QStringLiteral("Indented")), QStringLiteral("still read"));
  // Each of these fails for its own reason, such as a non-hex digit, a missing quote, nine digits
  // where eight fit, or text after the closing quote. Skipped means absent, not present with a
  // default.
  for (const char* skipped : {"Broken", "Unterminated", "TooLong", "BadHex", "Deleted", "Trailing"})
    EXPECT_FALSE(registry.ValueExists(QString::fromLatin1(skipped))) << skipped;
  // No leading backslash, so this opens Graph below the key that is already open.
  ASSERT_TRUE(registry.OpenKey(QStringLiteral("Graph"), false));
  EXPECT_EQ(registry.ReadFloat(QStringLiteral("FPS")), 23.976);
  EXPECT_EQ(registry.ReadString(QStringLiteral("AXES")), QStringLiteral("clBlack"));
  // The same key spelt in other letter cases is one key.
  EXPECT_EQ(registry.ReadString(QStringLiteral("Text")), QStringLiteral("clRed"));
  // The section marked with a minus sign must not create the key, nor may the value listed under
  // it.
  EXPECT_FALSE(registry.OpenKey(QStringLiteral("\\Software\\Gone"), false));
}

// The replace calls work on a copy because they change the array in place. The UTF-16 case also
// uses CRLF, so it covers both differences at once.
INSTANTIATE_TEST_SUITE_P(
    Encodings, HandWrittenFileTest,
    testing::Values(
        EncodingCase{"Utf8", [](const QByteArray& b) { return b; }},
        EncodingCase{"Utf8Bom", [](const QByteArray& b) { return "\xEF\xBB\xBF" + b; }},
        EncodingCase{"CrLf", [](const QByteArray& b) { return QByteArray(b).replace("\n", "\r\n"); }},
        EncodingCase{"Utf16Bom",
                     [](const QByteArray& b) { return Utf16WithBom(QByteArray(b).replace("\n", "\r\n")); }}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// Looks at the parsed store directly, since the stored type and raw bytes of a value are what
// matters here.
TEST(RegStore, FoldedBlockIsReadAsOneValue) {
  const TRegStore store = TRegStore::Parse(HandWritten);
  const TRegKey* key = store.FindKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis"));
  ASSERT_NE(key, nullptr);
  const TRegValue* blob = key->FindValue(QStringLiteral("Blob"));
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->Type, REG_BINARY);
  QByteArray expected;
  // The blob counts from 01 to 1c, 28 bytes: 24 before the fold and 4 after it.
  for (int b = 1; b <= 0x1c; ++b) expected.append(static_cast<char>(b));
  EXPECT_EQ(blob->Data, expected);
  // The broken lines elsewhere in the text mark the whole store as damaged, even though its good
  // values were taken.
  EXPECT_TRUE(store.Damaged());
}

// Types that the Read methods refuse, an odd-length text, an empty value, an empty key and another
// root must all come through unchanged. Otherwise a save by this program would alter what others
// stored.
TEST(RegStore, ACleanFileIsWrittenBackByteForByte) {
  const QByteArray clean =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\Other]\n"
      "\"Multi\"=hex(7):61,00,00,00,00,00\n"
      "\"Quad\"=hex(b):01,00,00,00,00,00,00,00\n"
      "\"None\"=hex(0):\n"
      "\"OddText\"=hex(1):61\n"
      "@=dword:00000000\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software\\Other\\Empty]\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Kept]\n"
      "\"Name \\\"q\\\"\"=\"tab\there\"\n"
      "\n";
  const TRegStore store = TRegStore::Parse(clean);
  EXPECT_FALSE(store.Damaged());
  EXPECT_EQ(store.Serialize().toStdString(), clean.toStdString());
}

TEST(RegStore, BinaryGarbageParsesWithoutHarm) {
  // A fixed seed gives the same bytes in each run, so a failing round can be repeated.
  std::mt19937 random(20261222);
  for (int round = 0; round < 200; ++round) {
    // The length runs from 0 to 1999, so an empty input is possible.
    QByteArray bytes(static_cast<qsizetype>(random() % 2000), '\0');
    for (char& b : bytes) b = static_cast<char>(random());
    // Odd rounds start with a valid header, a key and an open quote, which carries the garbage
    // past the header check and into a value name.
    if (round % 2) bytes.prepend("Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"");
    const TRegStore store = TRegStore::Parse(bytes);
    // Whatever was taken is written in a form that reads back the same.
    const TRegStore again = TRegStore::Parse(store.Serialize());
    // The first parse may well report damage. What it kept must serialize to a clean text, and a
    // second pass must change nothing more.
    EXPECT_FALSE(again.Damaged());
    EXPECT_EQ(again.Serialize(), store.Serialize());
  }
}

TEST(RegStore, ALoneSurrogateCountsAsBrokenAndIsWrittenReplaced) {
  // The text stops just after the opening quote of a value name, so the bytes added next become
  // that name.
  QByteArray bytes = Utf16WithBom("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\K]\r\n\"");
  // The length is given because the first byte is zero and would end a plain C string at once.
  bytes += QByteArray("\x00\xD8", 2);  // a high surrogate with no low one after it
  // Dropping two bytes removes the second byte order mark, which would otherwise land in the
  // middle of the text.
  bytes += Utf16WithBom("\"=dword:00000001\r\n").mid(2);
  const TRegStore store = TRegStore::Parse(bytes);
  EXPECT_TRUE(store.Damaged());
  const TRegStore again = TRegStore::Parse(store.Serialize());
  EXPECT_FALSE(again.Damaged());
  // The sizes are asserted first because the lines below index into both lists.
  ASSERT_EQ(again.Keys().size(), 1u);
  ASSERT_EQ(again.Keys()[0].Values().size(), 1u);
  // Equal names mean the replacement already happened in the first parse, so memory and file agree
  // on what the value is called.
  EXPECT_EQ(again.Keys()[0].Values()[0].Name, store.Keys()[0].Values()[0].Name);
}

// ---- Reading values ----

std::string Outcome(const std::function<std::string()>& read) {
  // Folds a result and a registry error into one string, so a table can list both in the same
  // column. Exceptions of other types pass through and fail the test.
  try {
    return read();
  } catch (const ERegistryException& e) {
    return "error: " + e.Message;
  }
}

// A read method, the value it is asked for, and the result as Outcome spells it. The unnamed
// namespace keeps this apart from the struct of the same name in the colour tests.
struct ReadCase {
  const char* method;
  const char* name;
  const char* outcome;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.method << ' ' << c.name; }

class ReadBehaviourTest : public RegistryTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadBehaviourTest, GivesTheValueOrTheMessage) {
  // Names hint at type and size: Bin4 and Dw4 both hold four bytes but differ in type, while Bin8
  // and Bin9 differ only in length. Int is ffffffd6, which is -42.
  WriteBytes(FFile,
             "Windows Registry Editor Version 5.00\n\n"
             "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis]\n"
             "\"Int\"=dword:ffffffd6\n"
             "\"Text\"=\"abc\"\n"
             "\"Exp\"=hex(2):25,00,41,00,25,00,00,00\n"
             "\"Bin8\"=hex:00,00,00,00,00,00,f8,3f\n"
             "\"Bin4\"=hex:01,02,03,04\n"
             "\"Bin9\"=hex:00,00,00,00,00,00,f8,3f,00\n"
             "\"Dw2\"=hex(4):01,02\n"
             "\"Dw4\"=hex(4):2a,00,00,00\n"
             "\"Multi\"=hex(7):61,00,00,00,00,00\n");
  TRegistry registry(KEY_READ, FFile);
  ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(MainKey), false));
  const ReadCase& c = GetParam();
  const QString name = QString::fromLatin1(c.name);
  const std::string method = c.method;
  const std::string outcome = Outcome([&]() -> std::string {
    if (method == "Integer") return std::to_string(registry.ReadInteger(name));
    if (method == "String") return "'" + registry.ReadString(name).toStdString() + "'";
    // Any method name other than Integer or String lands here. std::to_string prints six decimals,
    // so 1.5 appears as 1.500000.
    return std::to_string(registry.ReadFloat(name));
  });
  EXPECT_EQ(outcome, c.outcome) << c.method << " " << c.name;
}

// A missing value gives an empty string from ReadString but an error from the other two. Type and
// size must both fit: Dw4 reads as 42 because 2a comes first, Dw2 is too short, and Bin4 has the
// right size with the wrong type.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadBehaviourTest,
    testing::Values(ReadCase{"Integer", "Int", "-42"}, ReadCase{"Integer", "int", "-42"},
                    ReadCase{"Integer", "Dw4", "42"},
                    ReadCase{"Integer", "Missing", "error: Failed to get data for 'Missing'"},
                    ReadCase{"Integer", "Text", "error: Invalid data type for 'Text'"},
                    ReadCase{"Integer", "Bin4", "error: Invalid data type for 'Bin4'"},
                    ReadCase{"Integer", "Dw2", "error: Invalid data type for 'Dw2'"},
                    ReadCase{"String", "Text", "'abc'"}, ReadCase{"String", "Exp", "'%A%'"},
                    ReadCase{"String", "Missing", "''"},
                    ReadCase{"String", "Int", "error: Invalid data type for 'Int'"},
                    ReadCase{"String", "Bin8", "error: Invalid data type for 'Bin8'"},
                    ReadCase{"String", "Multi", "error: Invalid data type for 'Multi'"},
                    ReadCase{"Float", "Bin8", "1.500000"},
                    ReadCase{"Float", "Missing", "error: Failed to get data for 'Missing'"},
                    ReadCase{"Float", "Int", "error: Invalid data type for 'Int'"},
                    ReadCase{"Float", "Bin4", "error: Invalid data type for 'Bin4'"},
                    ReadCase{"Float", "Bin9", "error: Invalid data type for 'Bin9'"},
                    ReadCase{"Float", "Text", "error: Invalid data type for 'Text'"}));

TEST_F(RegistryTest, ReadsWithNoKeyOpenFailOrGiveNothing) {
  WriteBytes(FFile, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n\"A\"=dword:1\n");
  TRegistry registry(KEY_READ, FFile);
  // The value does exist in the root section, so the failure shows that an object with no key open
  // does not fall back to the root.
  EXPECT_EQ(Outcome([&] { return std::to_string(registry.ReadInteger(QStringLiteral("A"))); }),
            "error: Failed to get data for 'A'");
  EXPECT_EQ(registry.ReadString(QStringLiteral("A")), QString());
}

// ---- Opening keys ----

TEST_F(RegistryTest, OpensKeysAbsoluteRelativeAndCaseInsensitive) {
  WriteBytes(FFile,
             "Windows Registry Editor Version 5.00\n\n"
             "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis\\Graph]\n\"A\"=dword:1\n");
  TRegistry registry(KEY_ALL_ACCESS, FFile);
  EXPECT_EQ(registry.RootKey(), HKEY_CURRENT_USER);
  // A parent without a section of its own exists through its sub-key.
  ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\software\\TAMBERLOW"), false));
  // The current path drops the leading backslash and keeps the caller's spelling, not the file's.
  EXPECT_EQ(registry.CurrentPath(), QStringLiteral("software\\TAMBERLOW"));
  // A relative path continues from the open key, and one trailing backslash is tolerated.
  ASSERT_TRUE(registry.OpenKey(QStringLiteral("brevantis\\graph\\"), false));
  EXPECT_EQ(registry.ReadInteger(QStringLiteral("A")), 1);
  // A failed open keeps the key that was open.
  EXPECT_FALSE(registry.OpenKey(QStringLiteral("Missing"), false));
  EXPECT_EQ(registry.ReadInteger(QStringLiteral("A")), 1);
  // Brev is only the beginning of an existing name; keys must match by whole path parts, not by
  // prefix.
  EXPECT_FALSE(registry.OpenKey(QStringLiteral("\\Software\\Tamberlow\\Brev"), false));
  // An empty path part or a line break makes the path invalid, and the create flag does not change
  // that.
  EXPECT_FALSE(registry.OpenKey(QStringLiteral("\\Software\\\\Tamberlow"), true));
  EXPECT_FALSE(registry.OpenKey(QStringLiteral("\\Software\\Bad\nName"), true));
  registry.CloseKey();
  // With no key open a relative path starts at the root.
  EXPECT_TRUE(registry.OpenKey(QStringLiteral("Software\\Tamberlow\\Brevantis"), false));
  // With this number as the root, even a path that exists under the current user cannot be opened.
  registry.SetRootKey(0x12345678);
  EXPECT_FALSE(registry.OpenKey(QStringLiteral("\\Software"), false));
}

TEST_F(RegistryTest, CreatesAKeyOnlyWithTheFlagAndTheRight) {
  {
    // Asking for creation is not enough: an object opened for reading lacks the right, so the key
    // stays absent.
    TRegistry reader(KEY_READ, FFile);
    EXPECT_FALSE(reader.OpenKey(QStringLiteral("\\Software\\New"), true));
    TRegistry writer(KEY_WRITE, FFile);
    EXPECT_FALSE(writer.OpenKey(QStringLiteral("\\Software\\New"), false));
    // No value is written, so the check after the block also proves that creating an empty key
    // counts as a change to save.
    EXPECT_TRUE(writer.OpenKey(QStringLiteral("\\Software\\New"), true));
  }
  TRegistry check(KEY_READ, FFile);
  EXPECT_TRUE(check.OpenKey(QStringLiteral("\\Software\\New"), false));
}

// ---- Writing values ----

TEST_F(RegistryTest, WritesFailWithTheSetDataMessage) {
  struct Case {
    REGSAM access;
    bool open;
    const char* name;
  };
  // In order: no key open, a read-only object, an object that may create keys but not set values,
  // and a name with a line break.
  const Case cases[] = {{KEY_WRITE, false, "Left"},
                        {KEY_READ, true, "Left"},
                        {KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY, true, "Left"},
                        {KEY_WRITE, true, "Bad\nName"}};
  WriteBytes(FFile, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n\n");
  const QByteArray before = ReadBytes(FFile);
  for (const Case& c : cases) {
    TRegistry registry(c.access, FFile);
    if (c.open) {
      ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\K"), false));
    }
    const QString name = QString::fromLatin1(c.name);
    const std::string expected = "error: Failed to set data for '" + std::string(c.name) + "'";
    // The lambda returns an empty string, so a write that wrongly succeeds shows up as a mismatch.
    EXPECT_EQ(Outcome([&] {
                registry.WriteInteger(name, 1);
                return std::string();
              }),
              expected);
    EXPECT_EQ(Outcome([&] {
                registry.WriteString(name, QStringLiteral("x"));
                return std::string();
              }),
              expected);
    EXPECT_EQ(Outcome([&] {
                registry.WriteFloat(name, 1.0);
                return std::string();
              }),
              expected);
  }
  // By now the objects have been destroyed, so this also shows that a refused write leaves nothing
  // pending to be saved.
  EXPECT_EQ(ReadBytes(FFile), before);
}

TEST_F(RegistryTest, AQueryOnlyObjectNeverTouchesTheFile) {
  // The junk line makes a save visible twice over: it would rewrite the file and leave a backup
  // beside it.
  const QByteArray original = "Windows Registry Editor Version 5.00\n\njunk that a writer would back up\n";
  WriteBytes(FFile, original);
  // Three days back, so that even a rewrite with identical bytes would show in the modification
  // time.
  const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-3);
  {
    QFile file(FFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
  }
  for (REGSAM access : {KEY_READ, KEY_QUERY_VALUE}) {
    TRegistry registry(access, FFile);
    EXPECT_FALSE(registry.OpenKey(QString::fromLatin1(MainKey), true));
    // A lone backslash opens the root itself, which needs no section in the file.
    EXPECT_TRUE(registry.OpenKey(QStringLiteral("\\"), false));
    EXPECT_ANY_THROW(registry.WriteInteger(QStringLiteral("Left"), 1));
    registry.CloseKey();
  }
  EXPECT_EQ(ReadBytes(FFile), original);
  EXPECT_EQ(QFileInfo(FFile).lastModified().toUTC(), old);
  // Counts hidden files too, so a leftover lock, temporary file or backup would be noticed.
  EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(RegistryTest, WritesReachTheFileAtCloseAndReadsSeeThemAtOnce) {
  TRegistry registry(KEY_ALL_ACCESS, FFile);
  ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(MainKey), true));
  registry.WriteInteger(QStringLiteral("Left"), 5);
  // Served from the object's memory, and under another letter case; the next check confirms that
  // no file exists yet.
  EXPECT_EQ(registry.ReadInteger(QStringLiteral("LEFT")), 5);
  EXPECT_FALSE(QFile::exists(FFile));
  registry.CloseKey();
  // A second object has no access to the first one's memory, so what it reads must have come from
  // the file.
  TRegistry other(KEY_READ, FFile);
  ASSERT_TRUE(other.OpenKey(QString::fromLatin1(MainKey), false));
  EXPECT_EQ(other.ReadInteger(QStringLiteral("Left")), 5);
}

TEST_F(RegistryTest, FollowsTheConfigFolderOfTheEnvironment) {
  // qgetenv gives a null array for an unset variable and an empty one for a variable set to
  // nothing; the restore below relies on that difference.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  // Two folders in turn show that the path is worked out anew and not kept from the first use.
  for (const char* sub : {"one", "two"}) {
    const QString folder = FDir.filePath(QString::fromLatin1(sub));
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
    EXPECT_EQ(TRegistry::DefaultStoreFile(), folder + QStringLiteral("/Tamberlow/Brevantis.reg"));
    {
      // With no file argument the object uses the default store, and its save has to create the
      // missing folders.
      TRegistry registry(KEY_WRITE);
      ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(MainKey), true));
      registry.WriteString(QStringLiteral("Where"), QString::fromLatin1(sub));
    }
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/Tamberlow/Brevantis.reg")));
  }
  if (saved.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(RegistryTest, AnUnwritableStoreSaysSoOnceAndItsReleaseIsSilent) {
  // A plain file sits where the store needs a folder, so creating the path fails whatever rights
  // the user has.
  WriteBytes(FDir.filePath(QStringLiteral("file")), "not a folder");
  const QString store = FDir.filePath(QStringLiteral("file/Tamberlow/Brevantis.reg"));
  {
    TRegistry registry(KEY_WRITE, store);
    // Opening and writing succeed because they work in memory; the bad path shows up at the save.
    ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(MainKey), true));
    registry.WriteInteger(QStringLiteral("Left"), 1);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("Graph"), true));
    registry.WriteInteger(QStringLiteral("Left"), 2);
    EXPECT_EQ(
        Outcome([&] {
          registry.CloseKey();
          return std::string();
        }),
        "error: Failed to save the settings in '" + store.toStdString() + "': cannot create its folder");
    // The failed close dropped the pending changes, so neither this call nor the destructor
    // reports them again.
    registry.CloseKey();
  }
  // Here the destructor makes the failing attempt. It must swallow the error, since an exception
  // leaving a destructor would normally end the process.
  EXPECT_NO_THROW({
    TRegistry registry(KEY_WRITE, store);
    ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(MainKey), true));
    registry.WriteInteger(QStringLiteral("Left"), 1);
  });
}

// ---- Nothing is lost ----

TEST_F(RegistryTest, MergeKeepsWhatThisRunDidNotWrite) {
  WriteBytes(FFile,
             "Windows Registry Editor Version 5.00\n\n"
             "[HKEY_CURRENT_USER\\Software\\Other\\Program]\n\"Theirs\"=\"kept\"\n\n"
             "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis]\n"
             "\"MaxRecentFiles\"=dword:00000007\n\"Left\"=dword:00000001\n\n");
  TRegistry registry(KEY_WRITE, FFile);
  ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(MainKey), true));
  // Matches the stored Left despite the case, so that value changes in place and keeps its
  // spelling and position, while Top is appended.
  registry.WriteInteger(QStringLiteral("left"), 2);
  registry.WriteInteger(QStringLiteral("Top"), 3);
  {
    // Another instance saves after this object read the file and before it writes.
    TRegistry other(KEY_WRITE, FFile);
    ASSERT_TRUE(other.OpenKey(QStringLiteral("\\Software\\Other\\Program"), true));
    other.WriteInteger(QStringLiteral("Late"), 9);
  }
  // The close has to merge into the file as it is now, not as it was first read. Writing back the
  // earlier copy would lose Late, and MaxRecentFiles must survive though this object never wrote
  // it.
  registry.CloseKey();
  EXPECT_EQ(ReadBytes(FFile).toStdString(),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_CURRENT_USER\\Software\\Other\\Program]\n\"Theirs\"=\"kept\"\n"
            "\"Late\"=dword:00000009\n\n"
            "[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis]\n"
            "\"MaxRecentFiles\"=dword:00000007\n\"Left\"=dword:00000002\n"
            "\"Top\"=dword:00000003\n\n");
}

// File contents that parse as damaged, each for a different cause. The name becomes the test's
// suffix.
struct DamagedCase {
  const char* name;
  QByteArray bytes;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedFileTest : public RegistryTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, IsKeptAsBackupBeforeItIsReplaced) {
  const QByteArray original = GetParam().bytes;
  WriteBytes(FFile, original);
  {
    TRegistry registry(KEY_WRITE, FFile);
    ASSERT_TRUE(registry.OpenKey(QString::fromLatin1(MainKey), true));
    registry.WriteInteger(QStringLiteral("Left"), 7);
  }
  // The backup must hold the original bytes, not a cleaned-up version, since the parser may have
  // dropped parts that a person could still recover.
  EXPECT_EQ(ReadBytes(FFile + QStringLiteral(".bak")), original);
  TRegistry check(KEY_READ, FFile);
  ASSERT_TRUE(check.OpenKey(QString::fromLatin1(MainKey), false));
  EXPECT_EQ(check.ReadInteger(QStringLiteral("Left")), 7);
  // The replacement is clean, so a later save has no reason to make another backup over this one.
  EXPECT_FALSE(TRegStore::Parse(ReadBytes(FFile)).Damaged());
}

// NoHeader is well formed apart from its missing first line. Binary passes its length, 8, because
// it starts with a zero byte. BadUtf8 has C3, which opens a two-byte character, followed by 28,
// which cannot continue it.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    testing::Values(DamagedCase{"NoHeader", "[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=dword:1\n"},
                    DamagedCase{"Binary", QByteArray("\x00\x01\x02\xff\xfe\x80\n\x7f", 8)},
                    DamagedCase{"Junk",
                                "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\nrubbish\n"},
                    DamagedCase{"BadUtf8",
                                "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n"
                                "\"A\"=\"\xC3\x28\"\n"}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// The counterpart of the damaged cases: a backup after each ordinary save would overwrite the one
// worth keeping.
TEST_F(RegistryTest, ACleanFileIsReplacedWithoutBackup) {
  WriteBytes(FFile, "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\X]\n\n");
  {
    TRegistry registry(KEY_WRITE, FFile);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\X"), false));
    registry.WriteInteger(QStringLiteral("A"), 1);
  }
  EXPECT_FALSE(QFile::exists(FFile + QStringLiteral(".bak")));
}

// Starts this binary again with the variables that turn it into a saver. The process belongs to
// the parent object, whose destruction kills it if it still runs. The call does not wait for the
// start.
QProcess* StartSaver(QObject* parent, const QString& store, const QString& who, int count) {
  auto* process = new QProcess(parent);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("BREVANTIS_RACE_STORE"), store);
  env.insert(QStringLiteral("BREVANTIS_RACE_WHO"), who);
  env.insert(QStringLiteral("BREVANTIS_RACE_COUNT"), QString::number(count));
  process->setProcessEnvironment(env);
  // Error output goes straight to this process's own, while standard output stays readable for
  // counting saves.
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(QCoreApplication::applicationFilePath(), {});
  return process;
}

TEST_F(RegistryTest, SavesRacingAnotherProcessLoseNothing) {
  constexpr int count = 150;
  // Lives on the stack, so the child is cleaned up even when an assertion leaves the test early.
  QObject owner;
  QProcess* child = StartSaver(&owner, FFile, QStringLiteral("child"), count);
  // Waiting for the start makes it likely that the two loops overlap, instead of one finishing
  // before the other begins.
  ASSERT_TRUE(child->waitForStarted(30000));
  SaveLoop(FFile, QStringLiteral("parent"), count, false);
  ASSERT_TRUE(child->waitForFinished(120000));
  // A save that threw in the child shows up here as a crash, before the values are counted.
  ASSERT_EQ(child->exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(child->exitCode(), 0);
  TRegistry registry(KEY_READ, FFile);
  ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Race"), false));
  // The two writers use different names, so all 300 values should be there. Counting the gaps
  // reports the extent of a loss in one line.
  int missing = 0;
  for (const char* who : {"parent", "child"})
    for (int i = 0; i < count; ++i) {
      const QString name = QString::fromLatin1(who) + u'.' + QString::number(i);
      if (!registry.ValueExists(name) || registry.ReadInteger(name) != i) ++missing;
    }
  EXPECT_EQ(missing, 0);
}

TEST_F(RegistryTest, AKilledSaverLeavesAWholeStoreAndNoLockInTheWay) {
  QObject owner;
  // The count is far beyond what is waited for, so the child is still saving when it is killed.
  QProcess* child = StartSaver(&owner, FFile, QStringLiteral("child"), 1000000);
  int saves = 0;
  // The wait returns false on a timeout or when the child ends, which leaves the loop and lets the
  // assertion below report it.
  while (saves < 30 && child->waitForReadyRead(60000))
    while (child->canReadLine()) {
      child->readLine();
      ++saves;
    }
  ASSERT_GE(saves, 30);
  // The child gets no chance to clean up, so it may stop at any step of a save, with the lock
  // still in place.
  child->kill();
  ASSERT_TRUE(child->waitForFinished(60000));
  const TRegStore store = TRegStore::Parse(ReadBytes(FFile));
  // Whatever step was cut short, the file must be a complete old or new version. Only the first
  // 300 bytes are printed on failure.
  EXPECT_FALSE(store.Damaged()) << ReadBytes(FFile).left(300).toStdString();
  const TRegKey* key = store.FindKey(QStringLiteral("HKEY_CURRENT_USER\\Software\\Race"));
  ASSERT_NE(key, nullptr);
  // At least 30 saves were reported, each adding one value; the child may have finished more
  // before the kill.
  EXPECT_GE(key->Values().size(), 30u);
  {
    // Saves over whatever the dead process left. A lock that still blocked would fail silently in
    // the destructor, so the proof is the value read back below.
    TRegistry registry(KEY_WRITE, FFile);
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\Software\\Race"), false));
    registry.WriteString(QStringLiteral("After"), QStringLiteral("saved"));
  }
  TRegistry check(KEY_READ, FFile);
  ASSERT_TRUE(check.OpenKey(QStringLiteral("\\Software\\Race"), false));
  EXPECT_EQ(check.ReadString(QStringLiteral("After")), QStringLiteral("saved"));
}

}  // namespace
