#include "media/FrameTableCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cstring>

#include "core/SafeFile.h"
#include "media/FrameTable.h"
#include "platform/FileNames.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

constexpr char Magic[8] = {'B', 'R', 'V', 'T', 'A', 'B', 'L', '3'};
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

// A letter the parser gives (see TVideoFrame).
bool PictureType(char Type) { return Type != 0 && std::strchr("IPBSipb?", Type) != nullptr; }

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

}  // namespace

QString FrameTableCache::Folder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/Tamberlow/Brevantis");
}

bool FrameTableCache::Load(const QString& FileName, TFrameTable& Table, const TTimestampRange& Range) {
  const TIdentity id = IdentityOf(FileName);
  if (id.Size <= 0) return false;
  // A table of the video holds at most a packet for each of its bytes (and no more than a
  // table can number): an entry larger than that is stale unread.
  const int64_t packets = std::min<int64_t>(id.Size, INT32_MAX);
  const int64_t limit = FixedBytes + id.Path.size() + packets * PacketBytes + SignatureBytes;
  QByteArray data;
  const SafeFile::TRead read = SafeFile::ReadRegularFile(EntryName(id), limit, false, data);
  if (read.Status != SafeFile::TReadStatus::Read || data.size() < FixedBytes + SignatureBytes ||
      std::memcmp(data.constData(), Magic, sizeof Magic) != 0)
    return false;
  const QByteArray secret = Secret(false);
  const qsizetype body = data.size() - SignatureBytes;
  if (secret.isEmpty() || Signature(secret, data.constData(), body) != data.mid(body)) return false;
  TReader in{data, body, sizeof Magic};
  const auto size = in.Get<int64_t>();
  const auto modified = in.Get<int64_t>();
  const auto pathBytes = in.Get<uint32_t>();
  if (!in.Ok || size != id.Size || modified != id.Modified || pathBytes > uint32_t(body - in.At))
    return false;
  if (data.mid(in.At, pathBytes) != id.Path) return false;
  in.At += pathBytes;
  const auto count = in.Get<uint64_t>();
  if (!in.Ok || count > uint64_t(packets) || count != uint64_t(body - in.At) / PacketBytes ||
      (body - in.At) % PacketBytes != 0)
    return false;
  return ReadPackets(in, count, id, Range, Table);
}

void FrameTableCache::Save(const QString& FileName, const TFrameTable& Table) {
  const TIdentity id = IdentityOf(FileName);
  if (id.Size < 0 || SafeFile::MakeFolders(FolderName()) != 0) return;
  const QByteArray secret = Secret(true);
  if (secret.isEmpty()) return;
  QByteArray data(Magic, sizeof Magic);
  Put<int64_t>(data, id.Size);
  Put<int64_t>(data, id.Modified);
  Put<uint32_t>(data, static_cast<uint32_t>(id.Path.size()));
  data.append(id.Path);
  Put<uint64_t>(data, Table.Packets().size());
  data.reserve(data.size() + qsizetype(Table.Packets().size()) * PacketBytes + SignatureBytes);
  for (const TFrameTable::TPacket& p : Table.Packets()) {
    Put<int64_t>(data, p.Pts);
    Put<int64_t>(data, p.Pos);
    Put<int32_t>(data, p.Size);
    Put<int32_t>(data, (p.Key ? 1 : 0) | (p.Picture ? 0 : 2) | (p.Ordered ? 4 : 0) |
                           static_cast<int32_t>(static_cast<uint8_t>(p.Type)) << 8);
  }
  data.append(Signature(secret, data.constData(), data.size()));
  (void)SafeFile::Replace(EntryName(id), std::string_view(data.constData(), data.size()), 0600);
}
