/*
 * Gives each test empty settings and cache folders by pointing the XDG variables at a new
 * temporary folder; the folder is deleted when the test ends.
 */
#include "tests/tools/FreshFolders.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

namespace {

class TFreshConfigFolder : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    FDir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", FDir->path().toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (FDir->path() + QStringLiteral("/cache")).toLocal8Bit());
  }
  void OnTestEnd(const testing::TestInfo&) override { FDir.reset(); }
  std::unique_ptr<QTemporaryDir> FDir;
};

}  // namespace

// GoogleTest's listener list takes ownership and deletes the object.
void UseFreshFolders() { testing::UnitTest::GetInstance()->listeners().Append(new TFreshConfigFolder); }
