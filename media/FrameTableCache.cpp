/*
 * Stores the packets of a scanned video in one file and rebuilds the table from them. An entry is
 * the magic, the video's size, modification time and path, a packet count, the packets, and a
 * SHA-1 of all before it. Load checks these in that layout and lets FinishScan derive the frames
 * again, so Save and Load must change together.
 */
#include "media/FrameTableCache.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstring>

#include "media/FrameTable.h"
#include "platform/FileNames.h"

namespace {

constexpr char Magic[8] = {'B', 'R', 'V', 'T', 'A', 'B', 'L', '1'};
// A packet on disk: timestamp, byte position, size and flags (1 key, 2 no picture, 4 timestamp
// from the decoder's order), in the machine's byte order.
constexpr int PacketBytes = 8 + 8 + 4 + 4;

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

// The name depends on the path alone, so a changed video overwrites its old entry instead of
// adding another.
QString EntryPath(const TIdentity& Id) {
  return FrameTableCache::Folder() + QLatin1Char('/') +
         QString::fromLatin1(QCryptographicHash::hash(Id.Path, QCryptographicHash::Sha1).toHex()) +
         QStringLiteral(".frames");
}

template <typename T>
void Put(QByteArray& Out, T Value) {
  Out.append(reinterpret_cast<const char*>(&Value), sizeof Value);
}

// Reads values off the front of an entry; Ok turns false at the first read past its end.
struct TReader {
  const QByteArray& Data;
  qsizetype At = 0;
  bool Ok = true;
  template <typename T>
  T Get() {
    T value{};
    if (At + qsizetype(sizeof value) > Data.size()) {
      // Ok is not set back to true, so a caller can read several values and test once.
      Ok = false;
      return value;
    }
    // Copied rather than cast, since a path of any length before it leaves the value unaligned.
    std::memcpy(&value, Data.constData() + At, sizeof value);
    At += sizeof value;
    return value;
  }
};

QByteArray Checksum(const char* Data, qsizetype Size) {
  return QCryptographicHash::hash(QByteArrayView(Data, Size), QCryptographicHash::Sha1);
}

}  // namespace

QString FrameTableCache::Folder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QStringLiteral("/Tamberlow/Brevantis");
}

bool FrameTableCache::Load(const QString& FileName, TFrameTable& Table) {
  const TIdentity id = IdentityOf(FileName);
  QFile file(EntryPath(id));
  if (id.Size < 0 || !file.open(QIODevice::ReadOnly)) return false;
  const QByteArray data = file.readAll();
  // The length of a SHA-1 digest, so the smallest entry that goes on to the checksum has 28 bytes.
  const qsizetype sumBytes = 20;
  if (data.size() < qsizetype(sizeof Magic) + sumBytes ||
      std::memcmp(data.constData(), Magic, sizeof Magic) != 0)
    return false;
  const qsizetype body = data.size() - sumBytes;
  if (Checksum(data.constData(), body) != data.mid(body)) return false;
  TReader in{data, sizeof Magic};
  const auto size = in.Get<int64_t>();
  const auto modified = in.Get<int64_t>();
  const auto pathBytes = in.Get<uint32_t>();
  if (!in.Ok || size != id.Size || modified != id.Modified || pathBytes > uint32_t(body - in.At))
    return false;
  // The path itself is compared because the file name holds only its hash.
  if (data.mid(in.At, pathBytes) != id.Path) return false;
  in.At += pathBytes;
  const auto count = in.Get<uint64_t>();
  // The packets must fill the body exactly: 240 bytes left require a count of 10. Dividing the
  // bytes, rather than multiplying the count, keeps a huge count from overflowing.
  if (!in.Ok || count != uint64_t(body - in.At) / PacketBytes || (body - in.At) % PacketBytes != 0)
    return false;
  // The caller's table is left alone until all the checks have passed.
  Table.Clear();
  for (uint64_t i = 0; i < count; ++i) {
    TFrameTable::TPacket packet{};
    packet.Pts = in.Get<int64_t>();
    packet.Pos = in.Get<int64_t>();
    packet.Size = in.Get<int32_t>();
    const auto flags = in.Get<int32_t>();
    packet.Key = (flags & 1) != 0;
    packet.Picture = (flags & 2) == 0;
    packet.Ordered = (flags & 4) != 0;
    Table.AddPacket(packet);
  }
  Table.FinishScan();
  return true;
}

void FrameTableCache::Save(const QString& FileName, const TFrameTable& Table) {
  const TIdentity id = IdentityOf(FileName);
  if (id.Size < 0 || !QDir().mkpath(Folder())) return;
  QByteArray data(Magic, sizeof Magic);
  Put<int64_t>(data, id.Size);
  Put<int64_t>(data, id.Modified);
  Put<uint32_t>(data, static_cast<uint32_t>(id.Path.size()));
  data.append(id.Path);
  Put<uint64_t>(data, Table.Packets().size());
  data.reserve(data.size() + qsizetype(Table.Packets().size()) * PacketBytes + 20);
  for (const TFrameTable::TPacket& p : Table.Packets()) {
    Put<int64_t>(data, p.Pts);
    Put<int64_t>(data, p.Pos);
    Put<int32_t>(data, p.Size);
    // The picture bit is stored inverted, so an ordinary packet that is no key has flags 0. A key
    // packet placed by the decoder's order has 1 + 4 = 5.
    Put<int32_t>(data, (p.Key ? 1 : 0) | (p.Picture ? 0 : 2) | (p.Ordered ? 4 : 0));
  }
  data.append(Checksum(data.constData(), data.size()));
  // QSaveFile writes aside and replaces the entry only at commit, so a write that breaks off
  // leaves the old entry whole.
  QSaveFile file(EntryPath(id));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(data);
  file.commit();
}
