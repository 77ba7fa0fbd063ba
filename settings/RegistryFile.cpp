// The store file: the registry editor's export layout, read tolerantly and written exactly.

#include <QStringDecoder>
#include <QtEndian>

#include "settings/Registry.h"

namespace {

constexpr char HeaderLine[] = "Windows Registry Editor Version 5.00";

// The form under which names are indexed: each code point case-folded, as QString's
// case-insensitive comparison folds them, so that two names compare equal exactly when their
// folded forms are the same.
QString Folded(QStringView name) {
  QString folded(name.size(), Qt::Uninitialized);
  QChar* out = folded.data();
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (c < 0x80) {
      *out++ = QChar(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    } else if (QChar::isHighSurrogate(c) && i + 1 < name.size() &&
               QChar::isLowSurrogate(name[i + 1].unicode())) {
      const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name[++i].unicode()));
      *out++ = QChar(QChar::highSurrogate(f));
      *out++ = QChar(QChar::lowSurrogate(f));
    } else {
      *out++ = QChar(static_cast<char16_t>(QChar::toCaseFolded(static_cast<char32_t>(c))));
    }
  }
  return folded;
}

int HexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// 1 to 8 hexadecimal digits, nothing else.
bool ParseHex32(QStringView text, uint32_t& value) {
  if (text.isEmpty() || text.size() > 8) return false;
  value = 0;
  for (QChar c : text) {
    const int d = HexDigit(c);
    if (d < 0) return false;
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

// A quoted name or text starting at pos (on the opening quote); a backslash takes the next
// character as it stands. Leaves pos after the closing quote.
bool ParseQuoted(QStringView line, qsizetype& pos, QString& result) {
  if (pos >= line.size() || line[pos] != u'"') return false;
  const qsizetype start = ++pos;
  // Most texts have no backslash: taken in one piece.
  while (pos < line.size() && line[pos] != u'"' && line[pos] != u'\\') ++pos;
  if (pos >= line.size()) return false;
  result = line.mid(start, pos - start).toString();
  for (; pos < line.size(); ++pos) {
    const QChar c = line[pos];
    if (c == u'"') {
      ++pos;
      return true;
    }
    if (c == u'\\') {
      if (++pos >= line.size()) return false;
      result += line[pos];
    } else {
      result += c;
    }
  }
  return false;
}

// "xx,xx,..." with blanks allowed around each byte; an empty list is an empty block.
bool ParseHexBytes(QStringView text, QByteArray& bytes) {
  bytes.clear();
  text = text.trimmed();
  if (text.isEmpty()) return true;
  bytes.reserve(text.size() / 3 + 1);
  for (qsizetype from = 0;;) {
    qsizetype comma = text.indexOf(u',', from);
    const bool last = comma < 0;
    if (last) comma = text.size();
    const QStringView item = text.mid(from, comma - from).trimmed();
    // The editor ends each folded line with a comma, so a last empty item is allowed.
    if (item.isEmpty() && last && from > 0) break;
    uint32_t b = 0;
    if (item.size() > 2 || !ParseHex32(item, b)) return false;
    bytes.append(static_cast<char>(b));
    if (last) break;
    from = comma + 1;
  }
  return true;
}

// The data part of a value line: "text", dword:, hex: or hex(N):.
bool ParseData(QStringView data, uint32_t& type, QByteArray& bytes) {
  data = data.trimmed();
  if (data.startsWith(u'"')) {
    qsizetype pos = 0;
    QString value;
    if (!ParseQuoted(data, pos, value) || !data.mid(pos).trimmed().isEmpty()) return false;
    type = REG_SZ;
    bytes = TextToRegData(value);
    return true;
  }
  if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
    uint32_t value = 0;
    if (!ParseHex32(data.mid(6).trimmed(), value)) return false;
    type = REG_DWORD;
    bytes.resize(4);
    qToLittleEndian(value, bytes.data());
    return true;
  }
  if (data.startsWith(u"hex:", Qt::CaseInsensitive)) {
    type = REG_BINARY;
    return ParseHexBytes(data.mid(4), bytes);
  }
  if (data.startsWith(u"hex(", Qt::CaseInsensitive)) {
    const qsizetype close = data.indexOf(u"):");
    if (close < 0 || !ParseHex32(data.mid(4, close - 4), type)) return false;
    return ParseHexBytes(data.mid(close + 2), bytes);
  }
  return false;
}

bool IsHexData(QStringView data) { return data.trimmed().startsWith(u"hex", Qt::CaseInsensitive); }

// Appends text in UTF-8, with a backslash before each backslash and double quote when Escape.
void AppendUtf8(QByteArray& out, QStringView text, bool escape) {
  const qsizetype at = out.size();
  out.reserve(at + text.size() + 2);
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x80) {
      // Rare enough to take the general road for the whole text.
      out.truncate(at);
      QString escaped;
      for (const QChar d : text) {
        if (escape && (d == u'\\' || d == u'"')) escaped += u'\\';
        escaped += d;
      }
      out += escaped.toUtf8();
      return;
    }
    if (escape && (u == '\\' || u == '"')) out += '\\';
    out += static_cast<char>(u);
  }
}

// A text is written in quotes only when it comes back the same: exactly one terminating zero,
// no line breaks or other control characters (a tab excepted), no lone surrogate (which UTF-8
// cannot carry).
bool FitsQuoted(const TRegValue& v) {
  if (v.Type != REG_SZ || v.Data.size() < 2 || v.Data.size() % 2) return false;
  const qsizetype n = v.Data.size() / 2 - 1;
  const char* d = v.Data.constData();
  if (qFromLittleEndian<char16_t>(d + n * 2) != 0) return false;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = qFromLittleEndian<char16_t>(d + i * 2);
    if (c < 0x20 && c != u'\t') return false;
    if (QChar::isHighSurrogate(c)) {
      if (i + 1 >= n || !QChar::isLowSurrogate(qFromLittleEndian<char16_t>(d + (i + 1) * 2))) return false;
      ++i;
    } else if (QChar::isLowSurrogate(c)) {
      return false;
    }
  }
  return true;
}

void AppendHexBytes(QByteArray& out, const QByteArray& data) {
  static constexpr char Digits[] = "0123456789abcdef";
  for (qsizetype i = 0; i < data.size(); ++i) {
    if (i > 0) out += ',';
    const auto b = static_cast<uint8_t>(data[i]);
    out += Digits[b >> 4];
    out += Digits[b & 15];
  }
}

void AppendHex32(QByteArray& out, uint32_t value) {
  static constexpr char Digits[] = "0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) out += Digits[value >> shift & 15];
}

bool ValidKeyPath(QStringView path) {
  return !path.isEmpty() && !path.startsWith(u'-') && !path.startsWith(u'\\') && !path.endsWith(u'\\') &&
         !path.contains(u"\\\\");
}

}  // namespace

QString RegDataToText(const QByteArray& Data) {
  const qsizetype units = Data.size() / 2;
  qsizetype length = 0;
  while (length < units && qFromLittleEndian<char16_t>(Data.constData() + length * 2) != 0) ++length;
  QString text(length, Qt::Uninitialized);
  qFromLittleEndian<char16_t>(Data.constData(), length, text.data());
  return text;
}

QByteArray TextToRegData(const QString& Text) {
  QByteArray data((Text.size() + 1) * 2, '\0');
  qToLittleEndian<char16_t>(Text.constData(), Text.size(), data.data());
  return data;
}

TRegValue* TRegKey::FindValue(const QString& Name) {
  if (FIndex.isEmpty()) {
    for (TRegValue& v : FValues)
      if (v.Name.compare(Name, Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
  }
  const auto it = FIndex.constFind(Folded(Name));
  return it == FIndex.cend() ? nullptr : &FValues[*it];
}

const TRegValue* TRegKey::FindValue(const QString& Name) const {
  return const_cast<TRegKey*>(this)->FindValue(Name);
}

void TRegKey::SetValue(const QString& Name, uint32_t Type, const QByteArray& Data) {
  // An existing value keeps the spelling of its name, as in the registry.
  if (TRegValue* v = FindValue(Name)) {
    v->Type = Type;
    v->Data = Data;
    return;
  }
  FValues.push_back({Name, Type, Data});
  if (!FIndex.isEmpty()) {
    FIndex.insert(Folded(Name), FValues.size() - 1);
  } else if (FValues.size() == IndexedFrom) {
    for (size_t i = 0; i < FValues.size(); ++i) FIndex.insert(Folded(FValues[i].Name), i);
  }
}

int TRegStore::FindNode(const QString& Path) const {
  int node = 0;
  for (const QStringView part : QStringView(Path).tokenize(u'\\')) {
    const auto it = FChildren.constFind({node, Folded(part)});
    if (it == FChildren.cend()) return -1;
    node = *it;
  }
  return node;
}

TRegKey* TRegStore::FindKey(const QString& Path) {
  const int node = FindNode(Path);
  return node > 0 && FNodeKey[node] >= 0 ? &FKeys[FNodeKey[node]] : nullptr;
}

const TRegKey* TRegStore::FindKey(const QString& Path) const {
  return const_cast<TRegStore*>(this)->FindKey(Path);
}

bool TRegStore::KeyExists(const QString& Path) const { return FindNode(Path) > 0; }

int TRegStore::ChildNode(int Parent, QStringView Name) {
  const std::pair<int, QString> child{Parent, Folded(Name)};
  const auto it = FChildren.constFind(child);
  if (it != FChildren.cend()) return *it;
  const int node = static_cast<int>(FNodeKey.size());
  FChildren.insert(child, node);
  FNodeKey.push_back(-1);
  return node;
}

TRegKey& TRegStore::CreateKey(const QString& Path) {
  // Keys come in runs under one parent: its node is kept, so that only the last name is looked up.
  const qsizetype slash = Path.lastIndexOf(u'\\');
  const QStringView parent = QStringView(Path).left(slash < 0 ? 0 : slash);
  if (slash < 0 || FLastParentNode < 0 || parent != FLastParent) {
    int node = 0;
    if (slash >= 0)
      for (const QStringView part : parent.tokenize(u'\\')) node = ChildNode(node, part);
    FLastParent = parent.toString();
    FLastParentNode = slash < 0 ? -1 : node;
    if (slash < 0)
      node = ChildNode(0, Path);
    else
      node = ChildNode(node, QStringView(Path).mid(slash + 1));
    return KeyAt(node, Path);
  }
  return KeyAt(ChildNode(FLastParentNode, QStringView(Path).mid(slash + 1)), Path);
}

TRegKey& TRegStore::KeyAt(int Node, const QString& Path) {
  if (FNodeKey[Node] < 0) {
    FNodeKey[Node] = static_cast<qsizetype>(FKeys.size());
    FKeys.emplace_back(Path);
  }
  return FKeys[FNodeKey[Node]];
}

TRegStore TRegStore::Parse(const QByteArray& Bytes) {
  TRegStore store;
  QString text;
  if (Bytes.startsWith("\xFF\xFE")) {
    // The editor itself exports UTF-16LE with a byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf16LE);
    text = decoder(Bytes.mid(2));
    // A lone surrogate has no UTF-8 form; it is replaced as a broken byte would be.
    const QString clean = QString::fromUtf8(text.toUtf8());
    store.BadEncoding = decoder.hasError() || clean != text;
    text = clean;
  } else {
    QStringDecoder decoder(QStringDecoder::Utf8);
    text = decoder(Bytes.startsWith("\xEF\xBB\xBF") ? Bytes.mid(3) : Bytes);
    store.BadEncoding = decoder.hasError();
  }
  // One pass over the text, line by line, without a copy of the lines.
  const QStringView all(text);
  qsizetype next = 0;
  const auto nextLine = [&](QStringView& line) {
    if (next > all.size()) return false;
    qsizetype end = all.indexOf(u'\n', next);
    if (end < 0) end = all.size();
    line = all.mid(next, end - next).trimmed();
    next = end + 1;
    return true;
  };
  TRegKey* key = nullptr;
  bool first = true;
  QStringView line;
  while (nextLine(line)) {
    if (line.isEmpty()) continue;
    if (first) {
      first = false;
      if (line == QLatin1String(HeaderLine)) {
        store.HasHeader = true;
        continue;
      }
    }
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      const QStringView path = line.mid(1, line.size() - 2);
      if (ValidKeyPath(path)) {
        key = &store.CreateKey(path.toString());
        continue;
      }
      key = nullptr;  // a key to delete, or no key: its values are not taken either
      ++store.SkippedLines;
      continue;
    }
    if (!key || !(line.startsWith(u'"') || line.startsWith(u'@'))) {
      ++store.SkippedLines;
      continue;
    }
    QString name;
    qsizetype pos = 0;
    if (line.startsWith(u'@')) {
      pos = 1;
    } else if (!ParseQuoted(line, pos, name)) {
      ++store.SkippedLines;
      continue;
    }
    while (pos < line.size() && line[pos].isSpace()) ++pos;
    if (pos >= line.size() || line[pos] != u'=') {
      ++store.SkippedLines;
      continue;
    }
    QStringView data = line.mid(pos + 1);
    // Long byte lists are folded with a backslash at the end of each line.
    QString unfolded;
    if (data.endsWith(u'\\') && IsHexData(data)) {
      unfolded = data.toString();
      QStringView more;
      while (unfolded.endsWith(u'\\')) {
        unfolded.chop(1);
        if (!nextLine(more)) break;
        unfolded += more;
      }
      data = unfolded;
    }
    uint32_t type = REG_NONE;
    QByteArray bytes;
    if (!ParseData(data, type, bytes)) {
      ++store.SkippedLines;
      continue;
    }
    key->SetValue(name, type, bytes);
  }
  return store;
}

QByteArray TRegStore::Serialize() const {
  QByteArray out = QByteArray(HeaderLine) + "\n\n";
  for (const TRegKey& k : FKeys) {
    out += '[';
    AppendUtf8(out, k.Path, false);
    out += "]\n";
    for (const TRegValue& v : k.Values()) {
      if (v.Name.isEmpty()) {
        out += '@';
      } else {
        out += '"';
        AppendUtf8(out, v.Name, true);
        out += '"';
      }
      out += '=';
      if (FitsQuoted(v)) {
        out += '"';
        AppendUtf8(out, RegDataToText(v.Data), true);
        out += '"';
      } else if (v.Type == REG_DWORD && v.Data.size() == 4) {
        out += "dword:";
        AppendHex32(out, qFromLittleEndian<uint32_t>(v.Data.constData()));
      } else if (v.Type == REG_BINARY) {
        out += "hex:";
        AppendHexBytes(out, v.Data);
      } else {
        out += "hex(" + QByteArray::number(v.Type, 16) + "):";
        AppendHexBytes(out, v.Data);
      }
      out += '\n';
    }
    out += '\n';
  }
  return out;
}
