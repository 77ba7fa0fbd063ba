/*
 * Turns a setting's key into a registry path and moves typed values between that key and their
 * stored form. Read and Write first call Open, then the Get or Put overload that fits the value's
 * type. The access given at construction fixes the direction, since a reader opens keys for
 * queries and a writer for setting values. Save closes the key and forgets it.
 */
#include "settings/SettingsStore.h"

#include "settings/ColorText.h"

QString SettingsKeyPath(TSettingsKey Key) {
  const QString main = QStringLiteral("\\Software\\Tamberlow\\Brevantis");
  switch (Key) {
    case TSettingsKey::Main:
      return main;
    case TSettingsKey::Graph:
      return main + QStringLiteral("\\Graph");
    case TSettingsKey::Video:
      return main + QStringLiteral("\\Video");
    case TSettingsKey::Statistics:
      return main + QStringLiteral("\\Statistics");
  }
  // Reached by a value outside the enumerators, which then shares the main path.
  return main;
}

TSettingsStore::TSettingsStore(TAccess Access) : TSettingsStore(Access, TRegistry::DefaultStoreFile()) {}

TSettingsStore::TSettingsStore(TAccess Access, const QString& StoreFile)
    : FRegistry(Access == TAccess::Write ? KEY_SET_VALUE | KEY_CREATE_SUB_KEY : KEY_QUERY_VALUE, StoreFile),
      FWriter(Access == TAccess::Write) {
  FRegistry.SetRootKey(HKEY_CURRENT_USER);
}

// A key that cannot be opened gets none of its values; the key before it stays closed to them.
bool TSettingsStore::Open(TSettingsKey Key) {
  // A failed open is remembered too, so later settings on that key give up at once instead of
  // trying it again.
  if (FKey == Key) return FKeyOpen;
  FKey = Key;
  FKeyOpen = FRegistry.OpenKey(SettingsKeyPath(Key), FWriter);
  return FKeyOpen;
}

void TSettingsStore::Save() {
  // Cleared before CloseKey, so that even if that throws, the next Open opens its key afresh.
  FKey.reset();
  FKeyOpen = false;
  FRegistry.CloseKey();
}

void TSettingsStore::Get(TRegistry& Registry, const QString& Name, int32_t& Value) {
  Value = Registry.ReadInteger(Name);
}

void TSettingsStore::Get(TRegistry& Registry, const QString& Name, bool& Value) {
  Value = Registry.ReadInteger(Name) != 0;
}

void TSettingsStore::Get(TRegistry& Registry, const QString& Name, Extended& Value) {
  Value = Registry.ReadFloat(Name);
}

void TSettingsStore::Get(TRegistry& Registry, const QString& Name, QString& Value) {
  // A missing string must throw here, so that Read can tell it from a stored empty one.
  if (!Registry.ValueExists(Name))
    throw ERegistryException("Failed to get data for '" + Name.toStdString() + "'");
  Value = Registry.ReadString(Name);
}

void TSettingsStore::Get(TRegistry& Registry, const QString& Name, TColor& Value) {
  Value = StringToColor(Registry.ReadString(Name));
}

void TSettingsStore::Put(TRegistry& Registry, const QString& Name, int32_t Value) {
  Registry.WriteInteger(Name, Value);
}

void TSettingsStore::Put(TRegistry& Registry, const QString& Name, bool Value) {
  Registry.WriteInteger(Name, Value ? 1 : 0);
}

// Stored in double precision: the value passes through it on every write.
void TSettingsStore::Put(TRegistry& Registry, const QString& Name, Extended Value) {
  Registry.WriteFloat(Name, static_cast<double>(Value));
}

void TSettingsStore::Put(TRegistry& Registry, const QString& Name, const QString& Value) {
  Registry.WriteString(Name, Value);
}

void TSettingsStore::Put(TRegistry& Registry, const QString& Name, TColor Value) {
  Registry.WriteString(Name, ColorToString(Value));
}
