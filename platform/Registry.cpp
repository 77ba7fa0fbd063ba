// TRegistry over the store file. Reads come from the file as it was when first needed; writes
// are collected and applied when the key is closed or the object is released: under a lock
// file, the store is read again, only this object's writes are applied to it, and the result
// replaces the file through a new file in its folder, each write and the flush checked before
// the rename, so that another program's values and keys survive, and a full disk or a killed
// process never leaves half a file behind.

#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <system_error>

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

// The file's bytes; a missing file is empty. Raises the reason it cannot be read.
QByteArray ReadWholeFile(const QString& fileName, const TSaveFault& fault) {
  if (const int e = Injected(fault, TSaveStep::Read)) throw ERegistryException(ErrorText(e));
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (!QFileInfo(fileName).exists()) return {};  // no file yet, or a link to none
    throw ERegistryException(file.errorString().toStdString());
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) throw ERegistryException(file.errorString().toStdString());
  return bytes;
}

// Where a save of fileName writes: the file itself, or the target of a symbolic link when that
// is a file in the same folder. A link to anywhere else is replaced by the file, so that a save
// never writes outside the settings folder.
QString SaveTarget(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.isSymLink()) return fileName;
  const QFileInfo target(info.canonicalFilePath());
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (target.exists() && target.isFile() && !folder.isEmpty() && target.absolutePath() == folder)
    return target.filePath();
  return fileName;
}

// Writes bytes to a new file beside target and renames it over target, so that target is
// always either the old file whole or the new one whole. Returns 0 or the error number of the
// step that failed; the new file is then removed.
int ReplaceWholeFile(const QString& target, const QByteArray& bytes, const TSaveFault& fault) {
  struct stat old {};
  const QByteArray targetName = QFile::encodeName(target);
  const bool existed = ::stat(targetName.constData(), &old) == 0;
  QByteArray tempName;
  int fd = -1;
  int error = Injected(fault, TSaveStep::Create);
  for (int attempt = 0; !error && fd < 0; ++attempt) {
    tempName = targetName + '.' + QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
    // Until the old file's permissions are copied, nobody else may read the new one.
    fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) error = errno;
  }
  if (error) return error;
  // A file system without permissions keeps the new file private; that is no reason to fail.
  if (existed) (void)::fchmod(fd, old.st_mode & 07777);
  for (qsizetype done = 0; !error && done < bytes.size();) {
    if ((error = Injected(fault, TSaveStep::Write))) break;
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n > 0)
      done += n;
    else if (n == 0)
      error = ENOSPC;
    else if (errno != EINTR)
      error = errno;
  }
  // Space that the file system only allocates at the flush is found missing here; a file
  // system that cannot flush at all is no reason to refuse the save.
  if (!error && !(error = Injected(fault, TSaveStep::Sync)) && ::fsync(fd) != 0)
    if (errno != EINVAL && errno != ENOTSUP) error = errno;
  if (!error) error = Injected(fault, TSaveStep::Close);
  if (::close(fd) != 0 && !error) error = errno;
  if (!error) error = Injected(fault, TSaveStep::Rename);
  if (!error && ::rename(tempName.constData(), targetName.constData()) != 0) error = errno;
  if (error) ::unlink(tempName.constData());
  return error;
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
    try {
      if (!FStoreFile.isEmpty()) FStore = TRegStore::Parse(ReadWholeFile(FStoreFile, {}));
    } catch (const ERegistryException&) {
      // A file that cannot be read reads as an empty store; a save will not replace it.
    }
    for (const TPendingWrite& w : FPending) Apply(FStore, w);
  }
  return FStore;
}

void TRegistry::Apply(TRegStore& Store, const TPendingWrite& Write) {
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
      FPending.push_back({full, true, {}});
    } else if (!Store().KeyExists(full)) {
      if (!mayCreate) return false;
      Store().CreateKey(full);
      FPending.push_back({full, true, {}});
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
  FPending.push_back({full, false, {Name, Type, Data}});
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
  if (!QDir().mkpath(folder)) fail("cannot create its folder");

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

  QByteArray old;
  try {
    old = ReadWholeFile(FStoreFile, FSaveFault);
  } catch (const ERegistryException& e) {
    fail("cannot read it: " + e.Message);  // a file that cannot be read is not replaced
  }
  TRegStore merged = TRegStore::Parse(old);
  // What could not be understood is kept before the file is replaced.
  if (!old.isEmpty() && merged.Damaged()) {
    const QString backup = FStoreFile + QStringLiteral(".bak");
    if (const int e = ReplaceWholeFile(SaveTarget(backup), old, FSaveFault))
      fail("cannot keep it as '" + backup.toStdString() + "': " + ErrorText(e));
  }
  for (const TPendingWrite& w : pending) Apply(merged, w);
  const QByteArray bytes = merged.Serialize();
  if (bytes != old)
    if (const int e = ReplaceWholeFile(SaveTarget(FStoreFile), bytes, FSaveFault)) fail(ErrorText(e));
  FStore = std::move(merged);
  FLoaded = true;
}
