/*
 * Turns a list of texts into one comma-separated line and back. Writing puts quotes around an
 * entry that holds a blank, quote or comma, and doubles its inner quotes. Reading undoes this and
 * also splits at blanks outside quotes, so a b gives two entries.
 */
#include "platform/StringList.h"

namespace {

// Control characters count as blanks, too.
bool IsBlank(QChar c) { return c.unicode() <= 32; }

bool NeedsQuotes(const QString& entry) {
  for (QChar c : entry)
    if (IsBlank(c) || c == u'"' || c == u',') return true;
  return false;
}

}  // namespace

QString CommaTextOf(const QStringList& List) {
  // Without the quotes this list would read back as an empty one.
  if (List.size() == 1 && List.front().isEmpty()) return QStringLiteral("\"\"");
  QString result;
  for (qsizetype i = 0; i < List.size(); ++i) {
    if (i > 0) result += u',';
    const QString& entry = List[i];
    if (NeedsQuotes(entry)) {
      result += u'"';
      result += QString(entry).replace(u'"', QStringLiteral("\"\""));
      result += u'"';
    } else {
      result += entry;
    }
  }
  return result;
}

QStringList ParseCommaText(const QString& Text, qsizetype MaxCount) {
  QStringList list;
  if (MaxCount == 0) return list;
  const qsizetype nul = Text.indexOf(QChar(0));
  const QStringView text = QStringView(Text).left(nul < 0 ? Text.size() : nul);
  const qsizetype n = text.size();
  qsizetype p = 0;
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    QString entry;
    if (text[p] == u'"') {
      // Up to the quote that is not doubled; an unclosed entry takes the rest of the text.
      for (++p; p < n; ++p) {
        if (text[p] == u'"') {
          if (p + 1 < n && text[p + 1] == u'"') {
            entry += u'"';
            ++p;
          } else {
            ++p;
            break;
          }
        } else {
          entry += text[p];
        }
      }
    } else {
      const qsizetype start = p;
      while (p < n && !IsBlank(text[p]) && text[p] != u',') ++p;
      entry = text.mid(start, p - start).toString();
    }
    list.append(entry);
    // A negative MaxCount never matches, so it sets no limit.
    if (list.size() == MaxCount) break;
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == u',') {
      // A comma ending the text adds an empty entry: "a," gives two. The list is still below
      // MaxCount here, so the limit holds.
      if (p + 1 == n) list.append(QString());
      do ++p;
      while (p < n && IsBlank(text[p]));
    }
  }
  return list;
}

void SetCommaText(QStringList& List, const QString& Text, qsizetype MaxCount) {
  List = ParseCommaText(Text, MaxCount);
}
