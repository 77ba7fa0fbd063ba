#pragma once
// Where the tests find their data, for tests without Qt: hand-made fixtures in tests/data, and
// the statistics files and videos that tests/tools/make_fixtures.sh makes in the build tree.

#include <string>
#include <string_view>

inline std::string TestDataFile(std::string_view name) {
  return std::string(BREVANTIS_TESTDATA_DIR "/").append(name);
}
inline std::string FixtureFile(std::string_view name) {
  return std::string(BREVANTIS_FIXTURE_DIR "/").append(name);
}
