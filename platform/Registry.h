#pragma once
// The per-user settings store with the registry's shape: nested keys holding values typed as
// 32-bit integer (DWORD), text (SZ, EXPAND_SZ) or byte block (BINARY). It lives in one text
// file in the layout of the registry editor's export (version 5.00, UTF-8) at
// $XDG_CONFIG_HOME/Tamberlow/Brevantis.reg.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "core/Exceptions.h"

using HKEY = uint32_t;
using REGSAM = uint32_t;

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000, HKEY_CURRENT_USER = 0x80000001,
               HKEY_LOCAL_MACHINE = 0x80000002, HKEY_USERS = 0x80000003, HKEY_CURRENT_CONFIG = 0x80000005;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001, KEY_SET_VALUE = 0x0002, KEY_CREATE_SUB_KEY = 0x0004,
                 KEY_ENUMERATE_SUB_KEYS = 0x0008, KEY_NOTIFY = 0x0010, KEY_CREATE_LINK = 0x0020,
                 KEY_READ = 0x20019, KEY_WRITE = 0x20006, KEY_ALL_ACCESS = 0xF003F;

// Value types as the registry numbers them (the "hex(N)" of the file).
constexpr uint32_t REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4;

class ERegistryException : public Exception {
  using Exception::Exception;
};

// One value: its name as first written ("" is the default value) and its data in the
// registry's own form (texts as UTF-16LE with the terminating zero, DWORDs as 4 bytes LE).
struct TRegValue {
  QString Name;
  uint32_t Type = REG_NONE;
  QByteArray Data;
};

struct TRegKey {
  QString Path;  // full path from the root's name, e.g. HKEY_CURRENT_USER\Software\Tamberlow
  std::vector<TRegValue> Values;

  // Case-insensitive, as the registry compares names.
  TRegValue* FindValue(const QString& Name);
  const TRegValue* FindValue(const QString& Name) const;
  void SetValue(const QString& Name, uint32_t Type, const QByteArray& Data);
};

// The whole store: keys in file order. Parse() never fails; it notes whether anything of
// the file was not understood, so that a writer keeps the original before replacing it.
class TRegStore {
public:
  std::vector<TRegKey> Keys;
  bool HasHeader = false;
  int SkippedLines = 0;
  bool BadEncoding = false;

  static TRegStore Parse(const QByteArray& Bytes);
  QByteArray Serialize() const;

  // True when parsing dropped something of a non-empty file.
  bool Damaged() const { return !HasHeader || SkippedLines > 0 || BadEncoding; }

  TRegKey* FindKey(const QString& Path);
  const TRegKey* FindKey(const QString& Path) const;
  // A key exists when it has a section of its own or one of its sub-keys has.
  bool KeyExists(const QString& Path) const;
  TRegKey& CreateKey(const QString& Path);
};

// The text data of a REG_SZ or REG_EXPAND_SZ value, up to its first zero character.
QString RegDataToText(const QByteArray& Data);
QByteArray TextToRegData(const QString& Text);

class TRegistry {
public:
  // Writes need KEY_SET_VALUE, creating keys KEY_CREATE_SUB_KEY; an object with the right to
  // query values only never touches the file.
  explicit TRegistry(REGSAM Access = KEY_ALL_ACCESS);
  // Over another store file (tests).
  TRegistry(REGSAM Access, const QString& StoreFile);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // The store file of the current user, resolved from the environment at every call.
  static QString DefaultStoreFile();
  QString StoreFile() const { return FStoreFile; }

  HKEY RootKey() const { return FRootKey; }
  // Closes the open key.
  void SetRootKey(HKEY Value);

  // A path beginning with "\" is taken from the root, any other from the open key (from the
  // root when none is open). Creates a missing key only when CanCreate is set and the access
  // allows it. Returns whether the key is now open; a failure keeps the previous key open.
  bool OpenKey(const QString& Key, bool CanCreate);
  // Writes this object's changes to the file; failures to write are silent.
  void CloseKey();
  QString CurrentPath() const { return FCurrentPath; }
  bool ValueExists(const QString& Name);

  // ERegistryException "Failed to get data for '%s'" when missing, "Invalid data type for
  // '%s'" when not a DWORD.
  int32_t ReadInteger(const QString& Name);
  // The empty text when missing; "Invalid data type for '%s'" when not SZ or EXPAND_SZ.
  QString ReadString(const QString& Name);
  // A BINARY value of exactly 8 bytes, a little-endian IEEE double.
  double ReadFloat(const QString& Name);

  // ERegistryException "Failed to set data for '%s'" when no key is open, the access does
  // not allow writing or the name cannot be stored.
  void WriteInteger(const QString& Name, int32_t Value);
  void WriteString(const QString& Name, const QString& Value);
  void WriteExpandString(const QString& Name, const QString& Value);
  void WriteFloat(const QString& Name, double Value);

private:
  struct TPendingWrite {
    QString KeyPath;
    bool CreateOnly = false;
    TRegValue Value;
  };

  TRegStore& Store();
  const TRegValue* FindCurrentValue(const QString& Name);
  const TRegValue& GetData(const QString& Name);
  void PutData(const QString& Name, uint32_t Type, const QByteArray& Data);
  void Flush();

  REGSAM FAccess;
  QString FStoreFile;
  HKEY FRootKey = HKEY_CURRENT_USER;
  bool FKeyOpen = false;
  QString FCurrentPath;  // relative to the root, without a leading "\"
  bool FLoaded = false;
  TRegStore FStore;
  std::vector<TPendingWrite> FPending;
};
