#pragma once
// Comma text: a list of strings in one line, as the recent-files list is stored.

#include <QString>
#include <QStringList>

// The entries joined by commas; an entry holding a character of code 0 to 32, a double quote
// or a comma is enclosed in double quotes with its double quotes doubled. One empty entry is
// written as two double quotes, no entry as the empty text.
QString CommaTextOf(const QStringList& List);

// The entries of a comma text. Characters of code 1 to 32 before and between entries are
// skipped; a quoted entry runs to its closing quote, any other up to a comma or a character
// of code 0 to 32; a comma at the very end adds one empty entry. The text ends at its first
// character of code 0.
// With a MaxCount of 0 or more, the first MaxCount entries only: the rest of the text is not
// looked at.
QStringList ParseCommaText(const QString& Text, qsizetype MaxCount = -1);

// Clears List and fills it from Text.
void SetCommaText(QStringList& List, const QString& Text, qsizetype MaxCount = -1);
