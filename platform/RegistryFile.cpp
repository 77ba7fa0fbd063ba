// The store file: the registry editor's export layout, read tolerantly and written exactly.

#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>

#include "platform/Registry.h"

namespace {

constexpr char HeaderLine[] = "Windows Registry Editor Version 5.00";

// The form under which names are indexed: each code point case-folded, as QString's
// case-insensitive comparison folds them, so that two names compare equal exactly when their
// folded forms are the same.
QString Folded(QStringView name) {
  QString folded;
  folded.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < name.size() && QChar::isLowSurrogate(name[i + 1].unicode())) {
      const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name[++i].unicode()));
      folded += QChar(QChar::highSurrogate(f));
      folded += QChar(QChar::lowSurrogate(f));
    } else {
      folded += QChar(static_cast<char16_t>(QChar::toCaseFolded(static_cast<char32_t>(c))));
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
  result.clear();
  for (++pos; pos < line.size(); ++pos) {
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
  const auto items = text.split(u',');
  for (qsizetype i = 0; i < items.size(); ++i) {
    const QStringView item = items[i].trimmed();
    // The editor ends each folded line with a comma, so a last empty item is allowed.
    if (item.isEmpty() && i == items.size() - 1 && i > 0) break;
    uint32_t b = 0;
    if (item.size() > 2 || !ParseHex32(item, b)) return false;
    bytes.append(static_cast<char>(b));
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

QString Escaped(const QString& text) {
  QString result;
  result.reserve(text.size() + 2);
  for (QChar c : text) {
    if (c == u'\\' || c == u'"') result += u'\\';
    result += c;
  }
  return result;
}

// A text is written in quotes only when it comes back the same: no line breaks or other
// control characters (a tab excepted), nothing that UTF-8 cannot carry.
bool FitsQuoted(const TRegValue& v) {
  if (v.Type != REG_SZ) return false;
  const QString text = RegDataToText(v.Data);
  if (TextToRegData(text) != v.Data) return false;
  for (QChar c : text)
    if (c.unicode() < 0x20 && c != u'\t') return false;
  return QString::fromUtf8(text.toUtf8()) == text;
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

bool ValidKeyPath(const QString& path) {
  if (path.isEmpty() || path.startsWith(u'-')) return false;
  for (const QString& part : path.split(u'\\'))
    if (part.isEmpty()) return false;
  return true;
}

}  // namespace

QString RegDataToText(const QByteArray& Data) {
  QString text;
  text.reserve(Data.size() / 2);
  for (qsizetype i = 0; i + 1 < Data.size(); i += 2) {
    const char16_t c = qFromLittleEndian<char16_t>(Data.constData() + i);
    if (c == 0) break;
    text += QChar(c);
  }
  return text;
}

QByteArray TextToRegData(const QString& Text) {
  QByteArray data((Text.size() + 1) * 2, '\0');
  for (qsizetype i = 0; i < Text.size(); ++i)
    qToLittleEndian<char16_t>(Text[i].unicode(), data.data() + i * 2);
  return data;
}

TRegValue* TRegKey::FindValue(const QString& Name) {
  const auto it = FIndex.constFind(Folded(Name));
  return it == FIndex.cend() ? nullptr : &FValues[*it];
}

const TRegValue* TRegKey::FindValue(const QString& Name) const {
  return const_cast<TRegKey*>(this)->FindValue(Name);
}

void TRegKey::SetValue(const QString& Name, uint32_t Type, const QByteArray& Data) {
  // An existing value keeps the spelling of its name, as in the registry.
  const QString folded = Folded(Name);
  const auto it = FIndex.constFind(folded);
  if (it == FIndex.cend()) {
    FIndex.insert(folded, FValues.size());
    FValues.push_back({Name, Type, Data});
  } else {
    FValues[*it].Type = Type;
    FValues[*it].Data = Data;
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

TRegKey& TRegStore::CreateKey(const QString& Path) {
  int node = 0;
  for (const QStringView part : QStringView(Path).tokenize(u'\\')) {
    const std::pair<int, QString> child{node, Folded(part)};
    const auto it = FChildren.constFind(child);
    if (it != FChildren.cend()) {
      node = *it;
      continue;
    }
    node = static_cast<int>(FNodeKey.size());
    FChildren.insert(child, node);
    FNodeKey.push_back(-1);
  }
  if (FNodeKey[node] < 0) {
    FNodeKey[node] = static_cast<qsizetype>(FKeys.size());
    FKeys.emplace_back(Path);
  }
  return FKeys[FNodeKey[node]];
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
      const QString path = line.mid(1, line.size() - 2).toString();
      if (ValidKeyPath(path)) {
        key = &store.CreateKey(path);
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
    QString data = line.mid(pos + 1).toString();
    // Long byte lists are folded with a backslash at the end of each line.
    if (IsHexData(data)) {
      QStringView more;
      while (data.endsWith(u'\\')) {
        data.chop(1);
        if (!nextLine(more)) break;
        data += more;
      }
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
    out += '[' + k.Path.toUtf8() + "]\n";
    for (const TRegValue& v : k.Values()) {
      out += v.Name.isEmpty() ? QByteArray("@") : '"' + Escaped(v.Name).toUtf8() + '"';
      out += '=';
      if (FitsQuoted(v)) {
        out += '"' + Escaped(RegDataToText(v.Data)).toUtf8() + '"';
      } else if (v.Type == REG_DWORD && v.Data.size() == 4) {
        const uint32_t value = qFromLittleEndian<uint32_t>(v.Data.constData());
        out += "dword:" + QByteArray::number(value, 16).rightJustified(8, '0');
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
