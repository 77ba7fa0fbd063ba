// TRegistry over the store file. Reads come from the file as it was when first needed; writes
// are collected and applied when the key is closed or the object is released: under a lock
// file, the store is read again, only this object's writes are applied to it, and the result
// replaces the file through a temporary file, so that another program's values and keys
// survive and a killed process never leaves half a file behind.

#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>
#include <cstring>

namespace {

// Long enough for any other instance to finish its write; a lock left by a killed process is
// recognised as stale at once.
constexpr int LockTimeoutMs = 10000;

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

QByteArray ReadWholeFile(const QString& fileName, bool& ok) {
  QFile file(fileName);
  ok = true;
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly)) {
    ok = false;
    return {};
  }
  QByteArray bytes = file.readAll();
  ok = file.error() == QFileDevice::NoError;
  return bytes;
}

bool WriteWholeFile(const QString& fileName, const QByteArray& bytes) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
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
    bool ok = false;
    if (!FStoreFile.isEmpty()) FStore = TRegStore::Parse(ReadWholeFile(FStoreFile, ok));
  }
  return FStore;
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
    if (!Store().KeyExists(full)) {
      if (!CanCreate || !(FAccess & KEY_CREATE_SUB_KEY)) return false;
      Store().CreateKey(full);
      FPending.push_back({full, true, {}});
    }
  }
  FKeyOpen = true;
  FCurrentPath = path;
  return true;
}

void TRegistry::CloseKey() {
  Flush();
  FKeyOpen = false;
  FCurrentPath.clear();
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
  Store().CreateKey(full).SetValue(Name, Type, Data);
  FPending.push_back({full, false, {Name, Type, Data}});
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
  if (FStoreFile.isEmpty()) return;
  if (!QDir().mkpath(QFileInfo(FStoreFile).absolutePath())) return;
  QLockFile lock(FStoreFile + QStringLiteral(".lock"));
  if (!lock.tryLock(LockTimeoutMs)) return;
  bool ok = false;
  const QByteArray old = ReadWholeFile(FStoreFile, ok);
  if (!ok) return;  // a file that cannot be read is not replaced
  TRegStore merged = TRegStore::Parse(old);
  // What could not be understood is kept before the file is replaced.
  if (!old.isEmpty() && merged.Damaged() && !WriteWholeFile(FStoreFile + QStringLiteral(".bak"), old)) return;
  for (const TPendingWrite& w : pending) {
    TRegKey& key = merged.CreateKey(w.KeyPath);
    if (!w.CreateOnly) key.SetValue(w.Value.Name, w.Value.Type, w.Value.Data);
  }
  if (WriteWholeFile(FStoreFile, merged.Serialize())) FStore = std::move(merged);
}
