// TRegistry over the store file. Reads come from the file as it was when first needed; writes
// are collected and applied when the key is closed or the object is released: under a lock
// file, the store is read again, only this object's writes are applied to it, and the result
// replaces the file through a new file in its folder, each write and the flush checked before
// the rename, so that another program's values and keys survive, and a full disk or a killed
// process never leaves half a file behind.

#include "settings/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/SafeFile.h"

namespace {

// The longest a save waits for another instance's save (which takes well under a second even
// for a 100 MB store); a lock left by a killed process is recognised as stale at once.
constexpr int LockTimeoutMs = 4000, LockRetryMs = 250;

QString RootName(HKEY key) {
  switch (key) {
    case HKEY_CLASSES_ROOT:
      return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER:
      return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE:
      return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS:
      return QStringLiteral("HKEY_USERS");
    case HKEY_CURRENT_CONFIG:
      return QStringLiteral("HKEY_CURRENT_CONFIG");
    default:
      return {};
  }
}

// A name the file can hold on one line and give back unchanged.
bool StorableName(const QString& name) {
  for (QChar c : name)
    if (c.unicode() < 0x20) return false;
  return QString::fromUtf8(name.toUtf8()) == name;
}

bool ValidRelativePath(const QString& path) {
  if (path.isEmpty()) return true;
  for (const QString& part : path.split(u'\\'))
    if (part.isEmpty() || !StorableName(part)) return false;
  return true;
}

std::string Quoted(const char* format, const QString& name) {
  return std::string(format) + " '" + name.toStdString() + "'";
}

int Injected(const TSaveFault& fault, TSaveStep step) { return fault ? fault(step) : 0; }

std::string ErrorText(int code) { return std::generic_category().message(code); }

// The store is never read through a link, nor beyond this: far above any real store, well
// inside memory. A larger file is kept aside as a damaged one is.
constexpr int64_t StoreLimit = int64_t(256) << 20;

// The store file as read: its bytes (empty when missing or refused) and its permissions.
struct TStoreRead {
  QByteArray Bytes;
  SafeFile::TRead Read;
  mode_t Mode() const { return Read.Status == SafeFile::TReadStatus::Read ? Read.Kind & 07777 : 0600; }
};

TStoreRead ReadStoreFile(const QString& fileName, const TSaveFault& fault) {
  TStoreRead result;
  if (const int e = Injected(fault, TSaveStep::Read)) {
    result.Read.Error = e;
    return result;
  }
  result.Read =
      SafeFile::ReadRegularFile(QFile::encodeName(fileName).toStdString(), StoreLimit, false, result.Bytes);
  return result;
}

// The registry's save steps over those of the file's replacement.
SafeFile::TFault FileFault(const TSaveFault& fault) {
  if (!fault) return {};
  return [fault](SafeFile::TStep step) {
    switch (step) {
      case SafeFile::TStep::Create:
        return fault(TSaveStep::Create);
      case SafeFile::TStep::Write:
        return fault(TSaveStep::Write);
      case SafeFile::TStep::Sync:
        return fault(TSaveStep::Sync);
      case SafeFile::TStep::Close:
        return fault(TSaveStep::Close);
      case SafeFile::TStep::Rename:
        return fault(TSaveStep::Rename);
    }
    return 0;
  };
}

int ReplaceWholeFile(const QString& target, const QByteArray& bytes, mode_t mode, const TSaveFault& fault) {
  return SafeFile::Replace(QFile::encodeName(target).toStdString(),
                           std::string_view(bytes.constData(), bytes.size()), mode, FileFault(fault));
}

std::atomic<bool> StoreRefusalTold{false};

TStoreNotice& StoreNotice() {
  static TStoreNotice notice = [](const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
  };
  return notice;
}

// A store that is not used is told once a run (or once after a new notice is set): every later
// object finds it the same.
void TellStoreRefused(const QString& fileName, const SafeFile::TRead& read) {
  if (StoreRefusalTold.exchange(true)) return;
  const TStoreNotice notice = StoreNotice();
  if (notice)
    notice("The settings in '" + fileName.toStdString() + "' are not used (" + read.Reason() +
           "); the defaults apply");
}

// An empty lock file that nobody holds: its maker was killed between making it and writing its
// name in it. QLockFile would wait 30 s before it took that for stale; its maker holds an
// flock() on it from the moment it is made, so a file that can be locked and has been empty for
// a second is abandoned.
void RemoveAbandonedLock(const QString& lockName) {
  const QFileInfo info(lockName);
  if (!info.isFile() || info.size() != 0 || info.lastModified().msecsTo(QDateTime::currentDateTime()) < 1000)
    return;
  const QByteArray name = QFile::encodeName(lockName);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_size == 0)
    ::unlink(name.constData());
  ::close(fd);
}

// A path at which a lock file can be made: nothing there, or a file. Anything else (a folder, a
// link) would make every attempt fail until the time-out.
bool LockPathUsable(const QString& lockName) {
  const QFileInfo info(lockName);
  return !info.isSymLink() && (!info.exists() || info.isFile());
}

}  // namespace

TRegistry::TRegistry(REGSAM Access) : TRegistry(Access, DefaultStoreFile()) {}

TRegistry::TRegistry(REGSAM Access, const QString& StoreFile) : FAccess(Access), FStoreFile(StoreFile) {}

TRegistry::~TRegistry() {
  try {
    CloseKey();
  } catch (...) {
    // Settings are never worth a failure on the way out.
  }
}

QString TRegistry::DefaultStoreFile() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) return {};
  return base + QStringLiteral("/Tamberlow/Brevantis.reg");
}

void TRegistry::SetRootKey(HKEY Value) {
  CloseKey();
  FRootKey = Value;
}

TRegStore& TRegistry::Store() {
  if (!FLoaded) {
    FLoaded = true;
    if (!FStoreFile.isEmpty()) {
      const TStoreRead read = ReadStoreFile(FStoreFile, {});
      using enum SafeFile::TReadStatus;
      if (read.Read.Status == Read)
        FStore = TRegStore::Parse(read.Bytes);
      else if (read.Read.Status != Missing)
        TellStoreRefused(FStoreFile, read.Read);
    }
    for (const TPendingWrite& w : FPending) Apply(FStore, w);
  }
  return FStore;
}

void TRegistry::SetStoreNotice(TStoreNotice Notice) {
  StoreNotice() = std::move(Notice);
  StoreRefusalTold = false;
}

void TRegistry::Apply(TRegStore& Store, const TPendingWrite& Write) {
  if (Write.UpdateOnly) {
    TRegKey* stored = Store.FindKey(Write.KeyPath);
    if (stored && stored->FindValue(Write.Value.Name))
      stored->SetValue(Write.Value.Name, Write.Value.Type, Write.Value.Data);
    return;
  }
  TRegKey& key = Store.CreateKey(Write.KeyPath);
  if (!Write.CreateOnly) key.SetValue(Write.Value.Name, Write.Value.Type, Write.Value.Data);
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate) {
  const QString root = RootName(FRootKey);
  if (root.isEmpty()) return false;
  QString path = Key;
  const bool relative = !path.startsWith(u'\\');
  if (!relative) path.remove(0, 1);
  if (path.endsWith(u'\\')) path.chop(1);
  if (relative && FKeyOpen && !FCurrentPath.isEmpty())
    path = path.isEmpty() ? FCurrentPath : FCurrentPath + u'\\' + path;
  if (!ValidRelativePath(path)) return false;
  if (!path.isEmpty()) {
    const QString full = root + u'\\' + path;
    const bool mayCreate = CanCreate && (FAccess & KEY_CREATE_SUB_KEY);
    if (mayCreate && !FLoaded) {
      // A writer need not read the file: the save makes the key if it is missing.
      FPending.push_back({full, true, false, {}});
    } else if (!Store().KeyExists(full)) {
      if (!mayCreate) return false;
      Store().CreateKey(full);
      FPending.push_back({full, true, false, {}});
    }
  }
  FKeyOpen = true;
  FCurrentPath = path;
  return true;
}

void TRegistry::CloseKey() {
  FKeyOpen = false;
  FCurrentPath.clear();
  Flush();
}

const TRegValue* TRegistry::FindCurrentValue(const QString& Name) {
  if (!FKeyOpen || !(FAccess & KEY_QUERY_VALUE)) return nullptr;
  const QString full =
      FCurrentPath.isEmpty() ? RootName(FRootKey) : RootName(FRootKey) + u'\\' + FCurrentPath;
  const TRegKey* key = Store().FindKey(full);
  return key ? key->FindValue(Name) : nullptr;
}

bool TRegistry::ValueExists(const QString& Name) { return FindCurrentValue(Name) != nullptr; }

const TRegValue& TRegistry::GetData(const QString& Name) {
  const TRegValue* v = FindCurrentValue(Name);
  if (!v) throw ERegistryException(Quoted("Failed to get data for", Name));
  return *v;
}

int32_t TRegistry::ReadInteger(const QString& Name) {
  const TRegValue& v = GetData(Name);
  if (v.Type != REG_DWORD || v.Data.size() != 4)
    throw ERegistryException(Quoted("Invalid data type for", Name));
  return qFromLittleEndian<int32_t>(v.Data.constData());
}

QString TRegistry::ReadString(const QString& Name) {
  const TRegValue* v = FindCurrentValue(Name);
  if (!v) return {};
  if (v->Type != REG_SZ && v->Type != REG_EXPAND_SZ)
    throw ERegistryException(Quoted("Invalid data type for", Name));
  return RegDataToText(v->Data);
}

double TRegistry::ReadFloat(const QString& Name) {
  const TRegValue& v = GetData(Name);
  if (v.Type != REG_BINARY || v.Data.size() != static_cast<qsizetype>(sizeof(double)))
    throw ERegistryException(Quoted("Invalid data type for", Name));
  const uint64_t bits = qFromLittleEndian<uint64_t>(v.Data.constData());
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void TRegistry::PutData(const QString& Name, uint32_t Type, const QByteArray& Data) {
  if (!FKeyOpen || !(FAccess & KEY_SET_VALUE) || !StorableName(Name) || RootName(FRootKey).isEmpty())
    throw ERegistryException(Quoted("Failed to set data for", Name));
  const QString full =
      FCurrentPath.isEmpty() ? RootName(FRootKey) : RootName(FRootKey) + u'\\' + FCurrentPath;
  FPending.push_back({full, false, FUpdateOnly, {Name, Type, Data}});
  if (FLoaded) Apply(FStore, FPending.back());
}

void TRegistry::WriteInteger(const QString& Name, int32_t Value) {
  QByteArray data(4, '\0');
  qToLittleEndian(Value, data.data());
  PutData(Name, REG_DWORD, data);
}

void TRegistry::WriteString(const QString& Name, const QString& Value) {
  PutData(Name, REG_SZ, TextToRegData(Value));
}

void TRegistry::WriteExpandString(const QString& Name, const QString& Value) {
  PutData(Name, REG_EXPAND_SZ, TextToRegData(Value));
}

void TRegistry::WriteFloat(const QString& Name, double Value) {
  uint64_t bits;
  std::memcpy(&bits, &Value, sizeof bits);
  QByteArray data(8, '\0');
  qToLittleEndian(bits, data.data());
  PutData(Name, REG_BINARY, data);
}

void TRegistry::Flush() {
  if (FPending.empty()) return;
  const std::vector<TPendingWrite> pending = std::move(FPending);
  FPending.clear();
  const auto fail = [this](const std::string& reason) {
    throw ERegistryException("Failed to save the settings in '" + FStoreFile.toStdString() + "': " + reason);
  };
  if (FStoreFile.isEmpty())
    throw ERegistryException("Failed to save the settings: there is no settings folder");
  const QString folder = QFileInfo(FStoreFile).absolutePath();
  if (const int e = Injected(FSaveFault, TSaveStep::Folder))
    fail("cannot create its folder: " + ErrorText(e));
  if (SafeFile::MakeFolders(QFile::encodeName(folder).toStdString()) != 0) fail("cannot create its folder");

  const QString lockName = FStoreFile + QStringLiteral(".lock");
  QLockFile lock(lockName);
  if (const int e = Injected(FSaveFault, TSaveStep::Lock)) fail("cannot lock it: " + ErrorText(e));
  if (!LockPathUsable(lockName)) fail("cannot lock it: '" + lockName.toStdString() + "' is not a lock file");
  const QDeadlineTimer deadline(LockTimeoutMs);
  while (!lock.tryLock(LockRetryMs)) {
    if (lock.error() != QLockFile::LockFailedError)
      fail("cannot create the lock file '" + lockName.toStdString() + "'");
    if (deadline.hasExpired()) fail("another program keeps it locked");
    RemoveAbandonedLock(lockName);
  }

  const TStoreRead old = ReadStoreFile(FStoreFile, FSaveFault);
  const QString backup = FStoreFile + QStringLiteral(".bak");
  using enum SafeFile::TReadStatus;
  // A file that cannot be read is not replaced. A link or anything else that is no regular
  // file is replaced, never read: nothing outside the folder is read or copied.
  if (old.Read.Status == Failed) fail("cannot read it: " + old.Read.Reason());
  // Kept aside whole, as a damaged file is: the file itself is renamed, with its own mode.
  if (old.Read.Status == TooLarge &&
      ::rename(QFile::encodeName(FStoreFile).constData(), QFile::encodeName(backup).constData()) != 0)
    fail("cannot keep it as '" + backup.toStdString() + "': " + ErrorText(errno));
  TRegStore merged = TRegStore::Parse(old.Bytes);
  // What could not be understood is kept before the file is replaced, as private as the file.
  if (!old.Bytes.isEmpty() && merged.Damaged())
    if (const int e = ReplaceWholeFile(backup, old.Bytes, old.Mode(), FSaveFault))
      fail("cannot keep it as '" + backup.toStdString() + "': " + ErrorText(e));
  for (const TPendingWrite& w : pending) Apply(merged, w);
  const QByteArray bytes = merged.Serialize();
  if (bytes != old.Bytes || old.Read.Status != Read)
    if (const int e = ReplaceWholeFile(FStoreFile, bytes, old.Mode(), FSaveFault)) fail(ErrorText(e));
  FStore = std::move(merged);
  FLoaded = true;
}
