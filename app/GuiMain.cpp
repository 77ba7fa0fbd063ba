// The windowed program: the application object, the main window, the message loop. The front
// (main.cpp) starts it for every command that needs a window or Qt's painting.

#include <QIcon>

#include "app/BrevantisForm.h"
#include "app/BrevantisRender.h"
#include "app/VideoTool.h"
#include "cli/BrevantisTool.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  TToolOptions options;
  if (const std::optional<int> status = ReadCommandLine(argc, argv, options)) return *status;
  // Qt sees only the program's name: the arguments are ours, and a file after "--" may look
  // like one of Qt's own options ("-style").
  int qtArgc = 1;
  if (options.Kind == TToolKind::Picture) {
    // Pictures need Qt's image code, no window system.
    QCoreApplication app(qtArgc, argv);
    return RunPictureTool(options);
  }
  if (options.Kind == TToolKind::Stats) {
    // Only a run with a video's frames comes here (the front runs every other).
    QCoreApplication app(qtArgc, argv);
    return RunVideoStatsTool(options);
  }
  if (options.Kind == TToolKind::Graph) {
    // The graph's text needs fonts, not a display: the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(qtArgc, argv);
    return RunGraphTool(options);
  }
  TGuardedApplication app(qtArgc, argv);
  Application().Title = QStringLiteral("Brevantis");
  // No display name: Qt would append it to every window's caption ("Graph — Brevantis").
  QApplication::setApplicationName(Application().Title);
  QApplication::setApplicationVersion(QStringLiteral(BREVANTIS_VERSION));
  // Lets the desktop match the window to the installed menu entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("brevantis"));
  // Every window shows the program's icon, also where no menu entry is installed.
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/brevantis.svg")));
  int result = 0;
  TBrevantisForm::TellUnusedSettingsInABox();
  {
    TBrevantisForm form(CommandLineArguments(options));
    result = QApplication::exec();
  }
  return result;
}
