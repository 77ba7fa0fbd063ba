/*
 * Tests the default error handler, the guards that feed exceptions to it, and the file name
 * functions. The error tests reset the shared script and then read the message recorded there in
 * place of a message box. The file name tests compare strings from tables, apart from a few that
 * depend on the current directory or on files on disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QObject>
#include <QTimer>

#include "platform/Application.h"
#include "platform/FileNames.h"
#include "core/Exceptions.h"
#include "tests/tools/ScriptedDialogs.h"

namespace {

// The last character is compared with the full stop, 0x2E. The digit 5 is 0x35 and gets one; the
// closing bracket, 0x29, and the exclamation mark, 0x21, sort before it and do not. An empty
// message stays empty.
TEST(DefaultErrorHandler, AppendsAFullStopOnlyAfterCharactersSortingAfterIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"File not found", "File not found."},   {"done.", "done."},       {"(x)", "(x)"},
      {"stop!", "stop!"},                      {"value 5", "value 5."},  {"", ""},
      {"'a' is not a valid integer value", "'a' is not a valid integer value."}};
  for (const auto& [message, shown] : cases) EXPECT_EQ(TApplication::ErrorText(message), shown) << message;
}

TEST(DefaultErrorHandler, ShowsTheMessageCaptionedWithTheTitle) {
  Scripted().Reset();
  Guard([] { throw EConvertError("bad text"); });
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text, "bad text.");
  EXPECT_EQ(Scripted().Messages[0].Caption, "Brevantis");
  EXPECT_EQ(Scripted().Messages[0].Flags, MB_OK | MB_ICONERROR);
}

TEST(Guard, StopsExceptionsOfSlotsAtTheEventLoop) {
  Scripted().Reset();
  QObject sender;
  bool ran = false;
  // Guarded wraps the function for a later call, whereas Guard above runs it at once. The zero
  // timer fires in processEvents, and the flag tells a caught exception from a slot that never
  // ran. A plain standard exception must be handled as well as the program's own types.
  QTimer::singleShot(0, &sender, Guarded([&] {
                       ran = true;
                       throw std::runtime_error("from a timer");
                     }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
  ASSERT_EQ(Scripted().Messages.size(), 1u);
  EXPECT_EQ(Scripted().Messages[0].Text, "from a timer.");
}

struct FileNameCase {
  const char* name;
  const char* ext;
  const char* path;
  const char* file;
  const char* withPass;
};

TEST(FileNames, SplitNamesOnSlashes) {
  // The extension starts at the last dot behind the last slash. The dot in /a.b/video belongs to
  // the directory, so .pass is appended there. The name .hidden is all extension and is replaced
  // whole. The path keeps its closing slash, so path and file name joined give the full name
  // again.
  const FileNameCase cases[] = {
      {"/enc/movie/video.avi", ".avi", "/enc/movie/", "video.avi", "/enc/movie/video.pass"},
      {"video", "", "", "video", "video.pass"},
      {"/a.b/video", "", "/a.b/", "video", "/a.b/video.pass"},
      {"/x/archive.tar.gz", ".gz", "/x/", "archive.tar.gz", "/x/archive.tar.pass"},
      {"/x/.hidden", ".hidden", "/x/", ".hidden", "/x/.pass"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ChangeFileExt(c.name, ".pass"), c.withPass) << c.name;
  }
}

TEST(FileNames, FileExistsOnlyForFiles) {
  // The root directory exists, yet the answer is false because it is not a file.
  EXPECT_FALSE(FileExists("/"));
  EXPECT_FALSE(FileExists("/no/such/file"));
  EXPECT_TRUE(FileExists(QStringLiteral(BREVANTIS_TESTDATA_DIR "/README")));
  EXPECT_TRUE(ExpandUNCFileName("rel.pass").startsWith('/'));
  EXPECT_EQ(AnsiCompareText("C:/Stats/Movie.pass", "c:/stats/movie.pass"), 0);
}

// Through a symbolic link ".." is not the textual parent, so it is left to the file system.
TEST(FileNames, ExpandUNCFileNameKeepsDotDotForTheFileSystem) {
  // Only what cannot change the target is tidied: single dots, doubled slashes and a closing slash
  // go, and a relative name gets the current directory in front.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("/enc/movie/../stats/video.pass"), QStringLiteral("/enc/movie/../stats/video.pass")},
      {QStringLiteral("/enc/./movie//video.avi"), QStringLiteral("/enc/movie/video.avi")},
      {QStringLiteral("//enc/movie/"), QStringLiteral("/enc/movie")},
      {QStringLiteral("movie/../x.pass"), QDir::currentPath() + QStringLiteral("/movie/../x.pass")},
      {QStringLiteral("./x.pass"), QDir::currentPath() + QStringLiteral("/x.pass")},
  };
  for (const auto& [name, full] : cases) EXPECT_EQ(ExpandUNCFileName(name), full) << name.toStdString();
}

}  // namespace

namespace {

// Every byte string survives decoding and encoding; valid UTF-8 decodes as UTF-8.
TEST(FileNames, DecodeAndEncodeKeepEveryByteOfAName) {
  // Each byte that is not part of valid UTF-8 becomes one character of its own. The sequence ed b2
  // 80 spells U+DC80, the character that stands for a lone byte 80. Decoded as that character, it
  // would be encoded as one byte instead of three, so it has to be split as well.
  const QByteArray cases[] = {
      "plain.pass",        "r\xc3\xa9sum\xc3\xa9.pass",  // valid UTF-8
      "r\xe9sum\xe9.pass",                               // Latin-1
      "\xc0\x80",          "\xed\xa0\x80",  "\xed\xb2\x80",  // overlong, surrogates
      "\xe2\x82",          "\xf4\x90\x80\x80", "\xf0\x9f\x98\x80x", "\xff\xfe\x80",
  };
  for (const QByteArray& name : cases) {
    const QString decoded = DecodeFileName(name);
    EXPECT_EQ(EncodeFileName(decoded), name) << name.toHex().toStdString();
    // Qt replaces invalid bytes, so a name that survives its round trip is valid UTF-8, and only
    // then must both decoders agree.
    if (QString::fromUtf8(name).toUtf8() == name) {
      EXPECT_EQ(decoded, QString::fromUtf8(name)) << name.toStdString();
    }
  }
  // Starts at 1 because a file name cannot contain a zero byte.
  QByteArray all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(EncodeFileName(DecodeFileName(all)), all);
  // A stray byte is decoded to 0xDC00 plus its value, so e9 gives 0xDCE9.
  EXPECT_EQ(DecodeFileName("a\xe9"), QStringLiteral("a") + QChar(0xDCE9));
}

TEST(FileNames, AsciiLowerCaseLowersOnlyAToZ) {
  EXPECT_EQ(AsciiLowerCase(QStringLiteral("MOVIE.AVI")), QStringLiteral("movie.avi"));
  // Lowering by Unicode rules would change both characters and could even alter the length of the
  // name.
  EXPECT_EQ(AsciiLowerCase(QString(QChar(0x130)) + QStringLiteral("Ü")), QString(QChar(0x130)) + QStringLiteral("Ü"));
}

}  // namespace
