// The program block: the application object, the main window, the message loop.

#include "app/BrevantisForm.h"
#include "platform/Application.h"

int main(int argc, char** argv) {
  TGuardedApplication app(argc, argv);
  Application().Title = QStringLiteral("Brevantis");
  QApplication::setApplicationName(Application().Title);
  QApplication::setApplicationDisplayName(Application().Title);
  QStringList arguments = QApplication::arguments();
  arguments.removeFirst();
  int result = 0;
  {
    TBrevantisForm form(arguments);
    result = QApplication::exec();
  }
  return result;
}
