// The settings file parser and writer: any bytes parse without failing, the indexes agree with
// a comparison of names without letter case, and what is written reads back equal and writes
// again byte for byte the same.

#include <cstdint>
#include <cstdlib>

#include "settings/Registry.h"

namespace {

bool SameStore(const TRegStore& a, const TRegStore& b) {
  if (a.Keys().size() != b.Keys().size()) return false;
  for (size_t k = 0; k < a.Keys().size(); ++k) {
    const TRegKey& x = a.Keys()[k];
    const TRegKey& y = b.Keys()[k];
    if (x.Path.compare(y.Path, Qt::CaseInsensitive) != 0 || x.Values().size() != y.Values().size())
      return false;
    for (size_t v = 0; v < x.Values().size(); ++v)
      if (x.Values()[v].Name.compare(y.Values()[v].Name, Qt::CaseInsensitive) != 0 ||
          x.Values()[v].Type != y.Values()[v].Type || x.Values()[v].Data != y.Values()[v].Data)
        return false;
  }
  return true;
}

// The indexes find what a comparison without letter case finds: no two keys and no two values
// of a key are the same name, and every name finds its own entry.
bool IndexesAgree(const TRegStore& store) {
  const std::vector<TRegKey>& keys = store.Keys();
  for (size_t k = 0; k < keys.size(); ++k) {
    if (store.FindKey(keys[k].Path) != &keys[k]) return false;
    for (size_t j = k + 1; j < keys.size(); ++j)
      if (keys[k].Path.compare(keys[j].Path, Qt::CaseInsensitive) == 0) return false;
    const std::vector<TRegValue>& values = keys[k].Values();
    for (size_t v = 0; v < values.size(); ++v) {
      if (keys[k].FindValue(values[v].Name) != &values[v]) return false;
      for (size_t w = v + 1; w < values.size(); ++w)
        if (values[v].Name.compare(values[w].Name, Qt::CaseInsensitive) == 0) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const TRegStore parsed = TRegStore::Parse(bytes);
  if (!IndexesAgree(parsed)) std::abort();
  const QByteArray written = parsed.Serialize();
  const TRegStore again = TRegStore::Parse(written);
  if (again.Damaged() || !SameStore(parsed, again)) std::abort();
  if (again.Serialize() != written) std::abort();
  return 0;
}
