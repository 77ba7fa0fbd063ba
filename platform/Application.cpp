/*
 * Holds the program's single application object and reports exceptions caught by Guard in message
 * boxes; TGuardedApplication puts that guard around each event it dispatches.
 */
#include "platform/Application.h"

#include <QCoreApplication>

#include "core/Exceptions.h"
#include "platform/Dialogs.h"

TApplication& Application() {
  static TApplication application;
  return application;
}

void TApplication::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

QString TApplication::ErrorText(const QString& message) {
  if (!message.isEmpty() && message.back() > QChar('.')) return message + QLatin1Char('.');
  return message;
}

void TApplication::HandleException(const std::exception& e) {
  // EAbort ends an operation silently, so no box appears.
  if (dynamic_cast<const EAbort*>(&e) != nullptr) return;
  Dialogs().MessageBox(nullptr, ErrorText(QString::fromUtf8(e.what())), Title, MB_OK | MB_ICONERROR);
}

void TApplication::HandleUnknownException() {
  Dialogs().MessageBox(nullptr, ErrorText(QStringLiteral("Unknown error")), Title, MB_OK | MB_ICONERROR);
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
  // Stays false if the handler throws, so Qt is told the event was not handled.
  bool result = false;
  Guard([&] { result = QApplication::notify(receiver, event); });
  return result;
}
