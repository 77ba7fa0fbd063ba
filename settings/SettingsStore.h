#pragma once
// The settings store seen through the schema: each setting read or written by its declaration
// (settings/SettingsSchema.h), on its own key, every value in its own step. A value that cannot
// be read or written never stops the others and is never shown; only a failed save of the
// whole file is raised.

#include <QString>
#include <optional>
#include <type_traits>

#include "settings/Registry.h"
#include "settings/SettingsSchema.h"

class TSettingsStore {
public:
  // A reader never writes; a writer never reads the file before its save holds the lock.
  enum class TAccess : uint8_t { Read, Write };

  explicit TSettingsStore(TAccess Access);
  // Over another store file (tests).
  TSettingsStore(TAccess Access, const QString& StoreFile);

  // The stored value, or nothing when it is missing, of another type or refused by the
  // setting's rule.
  template <class T>
  std::optional<T> Read(const TSetting<T>& Setting);
  template <class T>
  T ReadOr(const TSetting<T>& Setting) {
    return Read(Setting).value_or(Setting.Default);
  }
  // A sparse setting at its default replaces only a value stored already (checked when the
  // save merges with the file). A failure is ignored.
  template <class T>
  void Write(const TSetting<T>& Setting, const std::type_identity_t<T>& Value);

  // Writes what this store was given in one save; ERegistryException when the save fails, the
  // file then as it was.
  void Save();

  TRegistry& Registry() { return FRegistry; }

private:
  bool Open(TSettingsKey Key);

  static void Get(TRegistry& Registry, const QString& Name, int32_t& Value);
  static void Get(TRegistry& Registry, const QString& Name, bool& Value);
  static void Get(TRegistry& Registry, const QString& Name, Extended& Value);
  static void Get(TRegistry& Registry, const QString& Name, QString& Value);
  static void Get(TRegistry& Registry, const QString& Name, TColor& Value);
  static void Put(TRegistry& Registry, const QString& Name, int32_t Value);
  static void Put(TRegistry& Registry, const QString& Name, bool Value);
  static void Put(TRegistry& Registry, const QString& Name, Extended Value);
  static void Put(TRegistry& Registry, const QString& Name, const QString& Value);
  static void Put(TRegistry& Registry, const QString& Name, TColor Value);

  TRegistry FRegistry;
  bool FWriter;
  std::optional<TSettingsKey> FKey;  // the key last opened
  bool FKeyOpen = false;             // whether that open succeeded
};

template <class T>
std::optional<T> TSettingsStore::Read(const TSetting<T>& Setting) {
  if (FWriter || !Open(Setting.Key)) return std::nullopt;
  try {
    T value{};
    Get(FRegistry, QString::fromLatin1(Setting.Name), value);
    if (Setting.Accepts(value)) return value;
  } catch (...) {
    // Missing or of another type: as if nothing were stored.
  }
  return std::nullopt;
}

template <class T>
void TSettingsStore::Write(const TSetting<T>& Setting, const std::type_identity_t<T>& Value) {
  if (!FWriter || !Open(Setting.Key)) return;
  const bool onlyWhereStored = Setting.Sparse && Value == Setting.Default;
  FRegistry.SetUpdateOnly(onlyWhereStored);
  try {
    Put(FRegistry, QString::fromLatin1(Setting.Name), Value);
  } catch (...) {
    // Ignored on purpose: the store keeps what it holds.
  }
  FRegistry.SetUpdateOnly(false);
}
