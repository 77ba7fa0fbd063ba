// Saves of the settings store over any old file, with one step of the save failing as a full
// disk or a broken file system would make it fail: a save that fails raises, and leaves the
// old file byte for byte as it was and nothing else behind; a save that succeeds keeps every
// key and value of the old file that it did not write, and holds what it wrote. A link at the
// store's name is neither read nor written through: a save that goes through replaces it.
//
// Input: one byte for the step that fails (counted over the whole save, 0xff: none), one for
// the error, one for the number of values written, one for the form of the settings file (a
// plain file, a link to a file in its folder, a link to a file outside it), then the old file.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "settings/Registry.h"

namespace {

constexpr int Errors[] = {ENOSPC, EIO, EDQUOT, EROFS, EACCES, EINTR};

void Check(bool ok) {
  if (!ok) std::abort();
}

// In memory where the system has a place for it: a flush to disk on every input would be slow.
const QTemporaryDir& Root() {
  static const QTemporaryDir root(
      (QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
      QStringLiteral("/FuzzSettingsStore-XXXXXX"));
  Check(root.isValid());
  return root;
}

QByteArray ReadBytes(const QString& name) {
  QFile file(name);
  Check(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

void WriteBytes(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  Check(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int failAt = data[0] == 0xff ? -1 : data[0];
  const int error = Errors[data[1] % std::size(Errors)];
  const int writes = data[2] % 8;
  const int form = data[3] % 3;
  const QByteArray old(reinterpret_cast<const char*>(data + 4), static_cast<qsizetype>(size - 4));

  const QString folder = Root().filePath(QStringLiteral("settings"));
  const QString outside = Root().filePath(QStringLiteral("outside"));
  QDir(folder).removeRecursively();
  QDir(outside).removeRecursively();
  Check(QDir().mkpath(folder) && QDir().mkpath(outside));
  const QString store = folder + QStringLiteral("/Brevantis.reg");
  // The file whose bytes are the store's: the store itself or its link's target.
  QString holder = store;
  if (form == 1) holder = folder + QStringLiteral("/real.reg");
  if (form == 2) holder = outside + QStringLiteral("/real.reg");
  WriteBytes(holder, old);
  if (holder != store) Check(QFile::link(holder, store));
  const QStringList before = Entries(folder);
  const TRegStore oldStore = TRegStore::Parse(old);

  int step = 0;
  bool injected = false;
  bool raised = false;
  std::vector<std::pair<QString, int>> written;  // (key path, value)
  {
    TRegistry registry(KEY_WRITE, store);
    registry.SetSaveFault([&](TSaveStep) {
      if (step++ != failAt) return 0;
      injected = true;
      return error;
    });
    // Values into keys of the old file and into a key of this program, so that the merge
    // meets both.
    for (int i = 0; i < writes; ++i) {
      const std::vector<TRegKey>& keys = oldStore.Keys();
      const QString key = !keys.empty() && i % 2 ? keys[i % keys.size()].Path.section(u'\\', 1)
                                                 : QStringLiteral("Software\\Tamberlow\\Brevantis");
      if (key.isEmpty() || !registry.OpenKey(u'\\' + key, true)) continue;
      registry.WriteInteger(QStringLiteral("Fuzz") + QString::number(i), i);
      written.emplace_back(QStringLiteral("HKEY_CURRENT_USER\\") + key, i);
    }
    try {
      registry.CloseKey();
    } catch (const ERegistryException&) {
      raised = true;
    }
  }

  // A failure is always reported, and only a failure; nothing is left behind.
  Check(raised == injected);
  QStringList after = Entries(folder);
  // A link is never read: only a plain file's damage is kept.
  if (after.removeOne(QStringLiteral("Brevantis.reg.bak")))
    Check(form == 0 && ReadBytes(store + QStringLiteral(".bak")) == old);
  // A link's target is never written; the link is replaced by a save that goes through.
  if (form > 0) Check(ReadBytes(holder) == old);
  const bool replaced = step > 0 && !raised;  // nothing written: no save ran
  Check(QFileInfo(store).isSymLink() == (form > 0 && !replaced));
  if (raised) {
    Check(ReadBytes(holder) == old);
    Check(after == before);
    return 0;
  }
  Check(after == (form == 1 ? QStringList{QStringLiteral("Brevantis.reg"), QStringLiteral("real.reg")}
                            : QStringList{QStringLiteral("Brevantis.reg")}));
  const TRegStore saved = TRegStore::Parse(ReadBytes(store));
  Check(!saved.Damaged() || step == 0);
  for (const auto& [key, value] : written) {
    const TRegKey* now = saved.FindKey(key);
    Check(now != nullptr);
    const TRegValue* v = now->FindValue(QStringLiteral("Fuzz") + QString::number(value));
    Check(v != nullptr && v->Type == REG_DWORD && v->Data.size() == 4 && v->Data[0] == value);
  }
  for (const TRegKey& key : form == 0 ? oldStore.Keys() : std::vector<TRegKey>{}) {
    const TRegKey* now = saved.FindKey(key.Path);
    Check(now != nullptr);
    for (const TRegValue& v : key.Values()) {
      const TRegValue* kept = now->FindValue(v.Name);
      Check(kept != nullptr);
      if (!v.Name.startsWith(QStringLiteral("Fuzz"), Qt::CaseInsensitive))
        Check(kept->Type == v.Type && kept->Data == v.Data);
    }
  }
  return 0;
}
