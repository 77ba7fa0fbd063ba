#pragma once
// The per-user settings store with the registry's shape: nested keys holding values typed as
// 32-bit integer (DWORD), text (SZ, EXPAND_SZ) or byte block (BINARY). It lives in one text
// file in the layout of the registry editor's export (version 5.00, UTF-8) at
// $XDG_CONFIG_HOME/Tamberlow/Brevantis.reg.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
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

// Names of keys and values compare as the registry compares them: without letter case.
// Lookups go through hash indexes, so that a store of any size is read and written in linear
// time; keys and values are added only through SetValue and CreateKey, which keep the indexes.
class TRegKey {
public:
  explicit TRegKey(const QString& Path = {}) : Path(Path) {}

  QString Path;  // full path from the root's name, e.g. HKEY_CURRENT_USER\Software\Tamberlow
  // In the order first written.
  const std::vector<TRegValue>& Values() const { return FValues; }

  TRegValue* FindValue(const QString& Name);
  const TRegValue* FindValue(const QString& Name) const;
  void SetValue(const QString& Name, uint32_t Type, const QByteArray& Data);

private:
  // A key of a few values is searched through; one of more gets an index.
  static constexpr size_t IndexedFrom = 16;
  std::vector<TRegValue> FValues;
  QHash<QString, size_t> FIndex;  // folded name -> position in FValues, once there are enough
};

// The whole store: keys in file order. Parse() never fails; it notes whether anything of
// the file was not understood, so that a writer keeps the original before replacing it.
class TRegStore {
public:
  bool HasHeader = false;
  int SkippedLines = 0;
  bool BadEncoding = false;

  static TRegStore Parse(const QByteArray& Bytes);
  QByteArray Serialize() const;

  // True when parsing dropped something of a non-empty file.
  bool Damaged() const { return !HasHeader || SkippedLines > 0 || BadEncoding; }

  const std::vector<TRegKey>& Keys() const { return FKeys; }
  TRegKey* FindKey(const QString& Path);
  const TRegKey* FindKey(const QString& Path) const;
  // A key exists when it has a section of its own or one of its sub-keys has.
  bool KeyExists(const QString& Path) const;
  TRegKey& CreateKey(const QString& Path);

private:
  // The paths of all keys as a tree of folded names (node 0 is above the roots), so that a
  // lookup costs the length of the path, however many keys and however deep.
  int FindNode(const QString& Path) const;
  int ChildNode(int Parent, QStringView Name);
  TRegKey& KeyAt(int Node, const QString& Path);

  std::vector<TRegKey> FKeys;
  QHash<std::pair<int, QString>, int> FChildren;  // (parent node, folded name) -> node
  std::vector<qsizetype> FNodeKey{-1};            // per node: its key's position, or -1
  QString FLastParent;                            // the parent path of the last key made
  int FLastParentNode = -1;
};

// The text data of a REG_SZ or REG_EXPAND_SZ value, up to its first zero character.
QString RegDataToText(const QByteArray& Data);
QByteArray TextToRegData(const QString& Text);

// The steps of a save that touch the disk, in the order they run; the kept copy of a damaged
// file is written with the same Create ... Rename steps as the file itself, before it.
enum class TSaveStep { Folder, Lock, Read, Create, Write, Sync, Close, Rename };
// Tests make a step fail as the system would: the error number it fails with, or 0 to let it
// run.
using TSaveFault = std::function<int(TSaveStep Step)>;
// Where the one message of a store that is not used goes (standard error unless set).
using TStoreNotice = std::function<void(const std::string& Message)>;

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
  // Writes this object's changes to the file, in one save whatever the number of keys and
  // values. A save that fails leaves the file as it was and raises one ERegistryException
  // "Failed to save the settings in '%s': <reason>"; the changes are then dropped. The
  // destructor saves what is left and stays silent.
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

  // While set, a write replaces a value only where the key holds it already, and a value not
  // stored stays absent. The check is made where the writes meet the file's contents (at the
  // save for an object that has not read the file), so a writer need not read it first.
  void SetUpdateOnly(bool Value) { FUpdateOnly = Value; }

  void SetSaveFault(TSaveFault Fault) { FSaveFault = std::move(Fault); }
  // A store that is no regular file (a link, a FIFO, a device), larger than 256 MiB or
  // unreadable is read as empty, and the first such store of a run is told once through Notice
  // (set anew, it tells the next one again).
  static void SetStoreNotice(TStoreNotice Notice);

private:
  struct TPendingWrite {
    QString KeyPath;
    bool CreateOnly = false;
    bool UpdateOnly = false;
    TRegValue Value;
  };

  TRegStore& Store();
  const TRegValue* FindCurrentValue(const QString& Name);
  const TRegValue& GetData(const QString& Name);
  void PutData(const QString& Name, uint32_t Type, const QByteArray& Data);
  void Flush();
  static void Apply(TRegStore& Store, const TPendingWrite& Write);

  REGSAM FAccess;
  QString FStoreFile;
  HKEY FRootKey = HKEY_CURRENT_USER;
  bool FKeyOpen = false;
  QString FCurrentPath;  // relative to the root, without a leading "\"
  bool FLoaded = false;  // the file is read only when a read or an existence test needs it
  TRegStore FStore;
  std::vector<TPendingWrite> FPending;
  TSaveFault FSaveFault;
  bool FUpdateOnly = false;
};
