#pragma once
// A real file system that fills up: a small tmpfs over a folder, seen by this process alone,
// for the tests of saves onto a full disk. Used from a child process of the test, which the
// test starts with an environment variable naming the folder.

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>

// The child's exit status when no file system of its own can be mounted here.
inline constexpr int NoFileSystemHere = 77;

// A small file system over Folder: a mount namespace of its own (with a user namespace of its
// own when not privileged), so it goes when the process ends.
inline bool MountSmallFileSystem(const QByteArray& Folder) {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const auto put = [](const char* file, const QByteArray& text) {
      QFile f(QString::fromLatin1(file));
      return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    if (!put("/proc/self/setgroups", "deny") ||
        !put("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
      return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", Folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") == 0;
}

// Fills the file system of Folder up to one free page, with the file "filler".
inline bool FillToOnePage(const QString& Folder) {
  QFile filler(Folder + QStringLiteral("/filler"));
  if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
  const QByteArray page(4096, 'f');
  while (filler.write(page) == page.size()) {
  }
  if (!filler.resize(filler.size() / 4096 * 4096 - 4096)) return false;
  struct statvfs info {};
  return ::statvfs(QFile::encodeName(Folder).constData(), &info) == 0 && info.f_bavail == 1;
}
