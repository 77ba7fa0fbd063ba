#pragma once
// A file's bytes and mode as the tests of the program's own files read and write them, beside
// the program's code rather than through it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QString>

// The whole file, or nothing when it cannot be opened.
inline QByteArray ReadBytes(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

inline void WriteBytes(const QString& fileName, const QByteArray& bytes) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// The mode of the name itself (a link's own, not its target's); 0 when there is nothing.
inline mode_t ModeOf(const QString& fileName) {
  struct stat st {};
  return ::lstat(QFile::encodeName(fileName).constData(), &st) == 0 ? st.st_mode : 0;
}
