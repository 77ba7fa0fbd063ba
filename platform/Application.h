#pragma once
// The application object: title, message pump, the default error handler and the one guard
// at the event-loop boundary. No exception may cross Qt's event loop, so every handler that
// Qt calls runs inside Guard().

#include <QApplication>
#include <QString>
#include <exception>
#include <utility>

class TApplication {
public:
  QString Title = QStringLiteral("Brevantis");

  // Processes every pending event, so windows repaint and answer during a long operation.
  void ProcessMessages();

  // The default error handler: a message box captioned with the title, the error icon and OK;
  // a full stop is appended when the message's last character sorts after ".".
  void HandleException(const std::exception& e);
  void HandleUnknownException();

  // The text the default handler shows for a message.
  static QString ErrorText(const QString& message);
};

TApplication& Application();

// Runs f; whatever it throws goes to the default error handler instead of into Qt.
template <class F>
void Guard(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    Application().HandleException(e);
  } catch (...) {
    Application().HandleUnknownException();
  }
}

// Wraps a slot or lambda so that it runs inside Guard() when Qt calls it.
template <class F>
auto Guarded(F f) {
  return [f = std::move(f)](auto&&... args) mutable {
    Guard([&] { f(std::forward<decltype(args)>(args)...); });
  };
}

// The QApplication of the program: a last net under every event dispatch.
class TGuardedApplication : public QApplication {
public:
  TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};
