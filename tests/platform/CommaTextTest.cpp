/*
 * Checks how a list of strings is packed into one comma-separated line and unpacked again.
 * Round-trip cases fix the exact written text and require it to read back to the same list. Read
 * cases cover looser input that the writer would not produce, such as blanks between entries or an
 * unclosed quote. The rest covers the entry limit, a zero character in the text and the
 * replacement of an existing list.
 */
#include <gtest/gtest.h>

#include "platform/StringList.h"

namespace {

// List({}) has no entries while List({""}) has one empty entry; the cases below depend on that
// difference. Texts are read as UTF-8.
QStringList List(std::initializer_list<const char*> entries) {
  QStringList list;
  for (const char* e : entries) list.append(QString::fromUtf8(e));
  return list;
}

struct RoundTripCase {
  QStringList list;
  const char* text;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }

class CommaTextRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(CommaTextRoundTrip, WritesExactlyAndReadsBack) {
  const RoundTripCase& c = GetParam();
  EXPECT_EQ(CommaTextOf(c.list).toStdString(), c.text);
  EXPECT_EQ(ParseCommaText(QString::fromUtf8(c.text)), c.list) << c.text;
}

// An entry is quoted if it holds a blank, a tab, a comma or a quote, and quotes inside it are
// doubled: a"b becomes "a""b". A list with a single empty entry is written as two quotes, because
// an empty text already means an empty list. Among several entries an empty one needs no quotes,
// so two empty entries give a lone comma.
INSTANTIATE_TEST_SUITE_P(
    Lists, CommaTextRoundTrip,
    testing::Values(RoundTripCase{{}, ""}, RoundTripCase{List({""}), "\"\""}, RoundTripCase{List({"a"}), "a"},
                    RoundTripCase{List({"C:\\Movies\\a b.pass", "D:\\x.avi"}),
                                  "\"C:\\Movies\\a b.pass\",D:\\x.avi"},
                    RoundTripCase{List({"say \"hi\".pass"}), "\"say \"\"hi\"\".pass\""},
                    RoundTripCase{List({"a\"b"}), "\"a\"\"b\""},
                    RoundTripCase{List({"a,b", "c"}), "\"a,b\",c"},
                    RoundTripCase{List({"a", "", "b"}), "a,,b"}, RoundTripCase{List({"", ""}), ","},
                    RoundTripCase{List({"tab\there"}), "\"tab\there\""},
                    RoundTripCase{List({"/home/u/é ü.avi", "/x"}), "\"/home/u/é ü.avi\",/x"}));

struct ReadCase {
  const char* text;
  QStringList list;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << testing::PrintToString(std::string(c.text)); }

class CommaTextRead : public testing::TestWithParam<ReadCase> {};

TEST_P(CommaTextRead, SplitsAsStored) {
  EXPECT_EQ(ParseCommaText(QString::fromUtf8(GetParam().text)), GetParam().list) << GetParam().text;
}

// Outside quotes a blank or line break ends an entry just as a comma does, so an unquoted path
// with a blank falls into two entries. A comma at the very end adds an empty entry, but a comma
// followed by a blank does not. A quote has its special meaning at the start of an entry: a"b is
// read as it stands. An unclosed quote takes in the rest of the text, commas included.
INSTANTIATE_TEST_SUITE_P(
    Texts, CommaTextRead,
    testing::Values(ReadCase{"\"C:\\a b.pass\",D:\\x.avi", List({"C:\\a b.pass", "D:\\x.avi"})},
                    ReadCase{"C:\\a b.pass,D:\\x.avi", List({"C:\\a", "b.pass", "D:\\x.avi"})},
                    ReadCase{"a,", List({"a", ""})}, ReadCase{"a, ", List({"a"})},
                    ReadCase{"  a ,  b  ", List({"a", "b"})}, ReadCase{"a,,", List({"a", "", ""})},
                    ReadCase{"   ", List({})}, ReadCase{"\"a\"b", List({"a", "b"})},
                    ReadCase{"\"unclosed, b", List({"unclosed, b"})}, ReadCase{"\"\"\"\"", List({"\""})},
                    ReadCase{"a\"b,c", List({"a\"b", "c"})}, ReadCase{"a\r\nb", List({"a", "b"})},
                    ReadCase{"a b c", List({"a", "b", "c"})}));

struct LimitCase {
  const char* text;
  // Zero reads nothing and -1 sets no limit.
  qsizetype maxCount;
  QStringList list;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.text)) << " max " << c.maxCount;
}

class CommaTextLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(CommaTextLimit, ReadsNoMoreEntriesThanAsked) {
  EXPECT_EQ(ParseCommaText(QString::fromUtf8(GetParam().text), GetParam().maxCount), GetParam().list);
}

// The limit also counts the empty entry after a last comma: "a," gives one entry with a limit of 1
// and two with a limit of 2. Once the limit is reached the remaining text does not matter, even if
// it holds an unclosed quote.
INSTANTIATE_TEST_SUITE_P(Texts, CommaTextLimit,
                         testing::Values(LimitCase{"a,b,c", 0, List({})},
                                         LimitCase{"a,b,c", 2, List({"a", "b"})},
                                         LimitCase{"a,b,c", 3, List({"a", "b", "c"})},
                                         LimitCase{"a,b,c", 9, List({"a", "b", "c"})},
                                         LimitCase{"a,", 1, List({"a"})}, LimitCase{"a,", 2, List({"a", ""})},
                                         LimitCase{"\"x, y\",\"unclosed", 1, List({"x, y"})},
                                         LimitCase{"a,b,c", -1, List({"a", "b", "c"})}));

TEST(CommaText, TextEndsAtItsFirstZeroCharacter) {
  // The zero character is added separately because it has to sit inside the QString; a plain C
  // string would end there before the parser saw it.
  EXPECT_EQ(ParseCommaText(QStringLiteral("a,b") + QChar(0) + QStringLiteral(",c")), List({"a", "b"}));
}

TEST(CommaText, SetClearsTheListFirst) {
  QStringList list = List({"old", "entries"});
  SetCommaText(list, QStringLiteral("new"));
  EXPECT_EQ(list, List({"new"}));
  // A null QString counts as empty text and leaves an empty list, not one empty entry.
  SetCommaText(list, QString());
  EXPECT_TRUE(list.isEmpty());
}

}  // namespace
