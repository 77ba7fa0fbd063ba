#include "media/FrameTableCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/SafeFile.h"
#include "media/FrameTable.h"
#include "platform/FileNames.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

using TMagic = char[8];
constexpr TMagic Magic = {'B', 'R', 'V', 'T', 'A', 'B', 'L', '3'};
// An AVI's entry: its chunks' picture types, a type in half a byte (its table comes from its
// index).
constexpr TMagic TypesMagic = {'B', 'R', 'V', 'T', 'Y', 'P', 'E', '1'};
// A packet on disk: timestamp, byte position, size and flags (1 key, 2 no picture, 4 timestamp
// from the decoder's order, the picture type's letter in bits 8 to 15), in the machine's byte
// order.
constexpr int PacketBytes = 8 + 8 + 4 + 4;
// The entry's signature: HMAC-SHA-256 keyed with the folder's secret.
constexpr qsizetype SignatureBytes = 32;
constexpr qsizetype SecretBytes = 32;
// Magic, size, time, path length, then the path and the packet count.
constexpr qsizetype FixedBytes = sizeof Magic + 8 + 8 + 4 + 8;

// The identity of the file as it is now: its absolute path, size and modification time.
struct TIdentity {
  QByteArray Path;
  // Stays -1 when the file cannot be examined; Load and Save both give up on that.
  int64_t Size = -1;
  int64_t Modified = 0;
};

// The name's own bytes: two names that differ only in bytes outside UTF-8 are two files.
TIdentity IdentityOf(const QString& FileName) {
  const QByteArray path = EncodeFileName(ExpandUNCFileName(FileName));
  struct stat st;
  if (::stat(path.constData(), &st) != 0) return {path, -1, 0};
  return {path, static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000};
}

std::string FolderName() { return EncodeFileName(FrameTableCache::Folder()).toStdString(); }

std::string EntryName(const TIdentity& Id) {
  return FolderName() + '/' +
         QCryptographicHash::hash(Id.Path, QCryptographicHash::Sha1).toHex().toStdString() + ".frames";
}

// The folder's secret: read when it is a private file of the user's, else made anew (an entry
// signed with a secret replaced since is merely stale). Empty when it can be neither.
QByteArray Secret(bool Make) {
  const std::string name = FolderName() + "/.key";
  QByteArray secret;
  const SafeFile::TRead read = SafeFile::ReadRegularFile(name, SecretBytes, false, secret);
  if (read.Status == SafeFile::TReadStatus::Read && secret.size() == SecretBytes && (read.Kind & 077) == 0)
    return secret;
  if (!Make) return {};
  secret.resize(SecretBytes);
  QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(secret.data()),
                                       reinterpret_cast<quint32*>(secret.data() + SecretBytes));
  if (SafeFile::Replace(name, std::string_view(secret.constData(), SecretBytes), 0600) != 0) return {};
  return secret;
}

QByteArray Signature(const QByteArray& Secret, const char* Data, qsizetype Size) {
  return QMessageAuthenticationCode::hash(QByteArray::fromRawData(Data, Size), Secret,
                                          QCryptographicHash::Sha256);
}

template <typename T>
void Put(QByteArray& Out, T Value) {
  Out.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// Reads values off the front of an entry; Ok turns false at the first read past its end.
struct TReader {
  const QByteArray& Data;
  qsizetype End;
  qsizetype At = 0;
  bool Ok = true;
  template <typename T>
  T Get() {
    T value{};
    if (At + qsizetype(sizeof value) > End) {
      Ok = false;
      return value;
    }
    std::memcpy(&value, Data.constData() + At, sizeof value);
    At += sizeof value;
    return value;
  }
};

// A packet as the video can hold it: inside the file, of at least a byte, its timestamp in the
// stream's range (or its place among Count pictures when the decoder ordered them).
bool Plausible(const TFrameTable::TPacket& P, const TIdentity& Id, uint64_t Count,
               const FrameTableCache::TTimestampRange& Range) {
  if (P.Size < 1 || P.Size > Id.Size) return false;
  if (P.Pos != -1 && (P.Pos < 0 || P.Pos > Id.Size - P.Size)) return false;
  if (P.Pts == AV_NOPTS_VALUE) return !P.Ordered || !P.Picture;
  if (P.Ordered) return P.Picture && P.Pts >= 0 && static_cast<uint64_t>(P.Pts) < Count;
  return P.Pts >= Range.First && P.Pts <= Range.Last;
}

// The letters the parser gives (see TVideoFrame); an AVI's entry holds a chunk's as its place
// here, in half a byte.
constexpr char TypeLetters[] = "IPBSipb?";
constexpr std::array<bool, 256> PictureTypes = [] {
  std::array<bool, 256> types{};
  for (const char type : std::string_view(TypeLetters)) types[static_cast<uint8_t>(type)] = true;
  return types;
}();
bool PictureType(char Type) { return PictureTypes[static_cast<uint8_t>(Type)]; }
uint8_t TypeCode(char Type) {
  return static_cast<uint8_t>(std::string_view(TypeLetters).find(PictureType(Type) ? Type : '?'));
}

// The packets of an entry from In's place on, checked one by one; false at the first that the
// video cannot hold, or when they disagree on who ordered them.
bool ReadPackets(TReader& In, uint64_t Count, const TIdentity& Id,
                 const FrameTableCache::TTimestampRange& Range, TFrameTable& Table) {
  Table.Clear();
  bool ordered = false;
  for (uint64_t i = 0; i < Count; ++i) {
    TFrameTable::TPacket packet{};
    packet.Pts = In.Get<int64_t>();
    packet.Pos = In.Get<int64_t>();
    packet.Size = In.Get<int32_t>();
    const auto flags = In.Get<int32_t>();
    packet.Key = (flags & 1) != 0;
    packet.Picture = (flags & 2) == 0;
    packet.Ordered = (flags & 4) != 0;
    packet.Type = static_cast<char>((flags >> 8) & 0xff);
    if (i == 0) ordered = packet.Ordered;
    if (!In.Ok || (flags & ~0xff07) != 0 || !PictureType(packet.Type) || packet.Ordered != ordered ||
        !Plausible(packet, Id, Count, Range)) {
      Table.Clear();
      return false;
    }
    Table.AddPacket(packet);
  }
  Table.FinishScan();
  return true;
}

// The entry of Id of the kind Kind, read within the bound of ItemBytes for each byte of the
// video (no table can number more), its signature checked with the folder's secret and its
// header against the video as it is now; In is left at its items, Count is their number (at
// most one for each byte of the video). False when there is no such entry.
bool OpenEntry(const TIdentity& Id, const TMagic& Kind, int64_t ItemBytes, QByteArray& Data, TReader& In,
               uint64_t& Count) {
  if (Id.Size <= 0) return false;
  const int64_t items = std::min<int64_t>(Id.Size, INT32_MAX);
  const int64_t limit = FixedBytes + Id.Path.size() + items * ItemBytes + SignatureBytes;
  const SafeFile::TRead read = SafeFile::ReadRegularFile(EntryName(Id), limit, false, Data);
  if (read.Status != SafeFile::TReadStatus::Read || Data.size() < FixedBytes + SignatureBytes ||
      std::memcmp(Data.constData(), Kind, sizeof Kind) != 0)
    return false;
  const QByteArray secret = Secret(false);
  const qsizetype body = Data.size() - SignatureBytes;
  if (secret.isEmpty() || Signature(secret, Data.constData(), body) != Data.mid(body)) return false;
  In.End = body;
  In.At = sizeof Kind;
  const auto size = In.Get<int64_t>();
  const auto modified = In.Get<int64_t>();
  const auto pathBytes = In.Get<uint32_t>();
  if (!In.Ok || size != Id.Size || modified != Id.Modified || pathBytes > uint32_t(body - In.At))
    return false;
  if (Data.mid(In.At, pathBytes) != Id.Path) return false;
  In.At += pathBytes;
  Count = In.Get<uint64_t>();
  return In.Ok && Count <= uint64_t(items);
}

// The header of an entry of Id of the kind Kind with Count items, with room for them.
QByteArray EntryHead(const TIdentity& Id, const TMagic& Kind, uint64_t Count, qsizetype ItemBytes) {
  QByteArray data(Kind, sizeof Kind);
  data.reserve(FixedBytes + Id.Path.size() + static_cast<qsizetype>(Count) * ItemBytes + SignatureBytes);
  Put<int64_t>(data, Id.Size);
  Put<int64_t>(data, Id.Modified);
  Put<uint32_t>(data, static_cast<uint32_t>(Id.Path.size()));
  data.append(Id.Path);
  Put<uint64_t>(data, Count);
  return data;
}

// Signs an entry and puts it in place; a failure to write loses nothing but the time saved.
void WriteEntry(const TIdentity& Id, QByteArray& Data) {
  if (Id.Size < 0 || SafeFile::MakeFolders(FolderName()) != 0) return;
  const QByteArray secret = Secret(true);
  if (secret.isEmpty()) return;
  Data.append(Signature(secret, Data.constData(), Data.size()));
  (void)SafeFile::Replace(EntryName(Id), std::string_view(Data.constData(), Data.size()), 0600);
}

}  // namespace

QString FrameTableCache::Folder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/Tamberlow/Brevantis");
}

bool FrameTableCache::Load(const QString& FileName, TFrameTable& Table, const TTimestampRange& Range) {
  const TIdentity id = IdentityOf(FileName);
  QByteArray data;
  TReader in{data, 0};
  uint64_t count = 0;
  if (!OpenEntry(id, Magic, PacketBytes, data, in, count) || uint64_t(in.End - in.At) != count * PacketBytes)
    return false;
  return ReadPackets(in, count, id, Range, Table);
}

void FrameTableCache::Save(const QString& FileName, const TFrameTable& Table) {
  const TIdentity id = IdentityOf(FileName);
  QByteArray data = EntryHead(id, Magic, Table.Packets().size(), PacketBytes);
  for (const TFrameTable::TPacket& p : Table.Packets()) {
    Put<int64_t>(data, p.Pts);
    Put<int64_t>(data, p.Pos);
    Put<int32_t>(data, p.Size);
    Put<int32_t>(data, (p.Key ? 1 : 0) | (p.Picture ? 0 : 2) | (p.Ordered ? 4 : 0) |
                           static_cast<int32_t>(static_cast<uint8_t>(p.Type)) << 8);
  }
  WriteEntry(id, data);
}

bool FrameTableCache::LoadChunkTypes(const QString& FileName, size_t Chunks, std::vector<char>& Types) {
  const TIdentity id = IdentityOf(FileName);
  QByteArray data;
  TReader in{data, 0};
  uint64_t count = 0;
  if (!OpenEntry(id, TypesMagic, 1, data, in, count) || count != Chunks ||
      uint64_t(in.End - in.At) != (count + 1) / 2)
    return false;
  const auto* packed = reinterpret_cast<const uint8_t*>(data.constData() + in.At);
  // A last half byte that is not 0, or a code past the letters, is no entry of ours.
  if (Chunks % 2 != 0 && (packed[Chunks / 2] >> 4) != 0) return false;
  Types.resize(Chunks);
  uint8_t codes = 0;
  for (size_t i = 0; i < Chunks; ++i) {
    const uint8_t code = (packed[i / 2] >> (4 * (i % 2))) & 15;
    codes |= code;
    Types[i] = TypeLetters[code & 7];
  }
  return (codes & 8) == 0;
}

void FrameTableCache::SaveChunkTypes(const QString& FileName, const std::vector<char>& Types) {
  const TIdentity id = IdentityOf(FileName);
  QByteArray data = EntryHead(id, TypesMagic, Types.size(), 1);
  const qsizetype at = data.size();
  data.resize(at + static_cast<qsizetype>((Types.size() + 1) / 2), '\0');
  for (size_t i = 0; i < Types.size(); ++i)
    data[at + static_cast<qsizetype>(i / 2)] |= static_cast<char>(TypeCode(Types[i]) << (4 * (i % 2)));
  WriteEntry(id, data);
}
