#pragma once
// Where the tests find their data: hand-made fixtures in tests/data, and the statistics files
// and AVIs that tests/tools/make_fixtures.sh makes with ffmpeg's libxvid in the build tree.

#include <QString>

inline QString TestDataPath(const QString& name) {
  return QStringLiteral(BREVANTIS_TESTDATA_DIR "/") + name;
}
inline QString FixturePath(const QString& name) {
  return QStringLiteral(BREVANTIS_FIXTURE_DIR "/") + name;
}
