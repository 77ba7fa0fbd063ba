// The program block: the application object, the main window, the message loop.

#include <cstdio>
#include <cstring>

#include "app/BrevantisForm.h"
#include "platform/Application.h"

namespace {

constexpr const char* HelpText =
    "Usage: brevantis [FILE]... [/auto]\n"
    "Study the first-pass statistics file of a two-pass XviD encode beside its video.\n"
    "\n"
    "Each FILE is opened by its extension: .pass and .stats as a statistics file, .avi as a\n"
    "video. /auto, in any letter case and anywhere among the files, loads after all of them\n"
    "the statistics file of the last video opened: the one beside the video (.pass, then\n"
    ".stats), else the one in the sibling folder ../stats.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

constexpr const char* VersionText = "Brevantis " BREVANTIS_VERSION "\n";

// The text of the first --help or --version among the arguments, or nullptr when there is
// none. It is checked before the application object exists, so neither opens a display.
const char* InformationText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return HelpText;
    if (std::strcmp(argv[i], "--version") == 0) return VersionText;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* text = InformationText(argc, argv)) {
    // A text that did not reach its reader (a full disk, a closed pipe) is a failure.
    const bool written = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
  }
  TGuardedApplication app(argc, argv);
  Application().Title = QStringLiteral("Brevantis");
  // No display name: Qt would append it to every window's caption ("Graph — Brevantis").
  QApplication::setApplicationName(Application().Title);
  QApplication::setApplicationVersion(QStringLiteral(BREVANTIS_VERSION));
  // Lets the desktop match the window to the installed menu entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("brevantis"));
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  int result = 0;
  {
    TBrevantisForm form(arguments);
    result = QApplication::exec();
  }
  return result;
}
