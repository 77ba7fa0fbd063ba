#pragma once
// Message boxes and modal dialogs go through one replaceable service, so that tests install a
// scripted one and never block on a modal window.

#include <QColor>
#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;
class QDialog;

enum : int { MB_OK = 0x0, MB_YESNO = 0x4, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20 };
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

struct TOpenDialogOptions {
  QString Title;
  QString Filter;      // "Description (*.a;*.b)|*.a;*.b|All files (*.*)|*.*"
  int FilterIndex = 1; // 1-based, as the filter's entries are counted
  QString DefaultExt;  // without the dot; appended to a typed name that does not exist as typed
  QString InitialDir;
};

struct TSaveDialogOptions {
  QString Title;
  QString Filter;      // as for the open dialog; the first entry is selected
  QString DefaultExt;  // without the dot; appended to a typed name without an extension
  QString FileName;    // proposed, with or without a folder
};

class TDialogService {
public:
  virtual ~TDialogService() = default;
  // Shows a message box; returns IDOK, or IDYES or IDNO for MB_YESNO.
  virtual int MessageBox(QWidget* owner, const QString& text, const QString& caption, int flags) = 0;
  // A file-open dialog; the chosen file's name, or nothing when cancelled.
  virtual std::optional<QString> OpenFile(QWidget* owner, const TOpenDialogOptions& options) = 0;
  // A file-save dialog; the chosen name, or nothing when cancelled. It never asks about an
  // existing file: the caller does, through MessageBox.
  virtual std::optional<QString> SaveFile(QWidget* owner, const TSaveDialogOptions& options) = 0;
  // A font dialog with effects and an Apply button; Apply calls onApply with the dialog's font.
  // Returns the chosen font, or nothing when cancelled.
  virtual std::optional<QFont> ChooseFont(QWidget* owner, const QFont& initial, const QColor& initialColor,
                                          std::function<void(const QFont&, const QColor&)> onApply,
                                          QColor* chosenColor) = 0;
  // A colour dialog; the chosen colour, or nothing when cancelled.
  virtual std::optional<QColor> ChooseColor(QWidget* owner, const QColor& initial) = 0;
  // Runs a modal dialog and returns its result (QDialog::Accepted or QDialog::Rejected).
  virtual int ShowModal(QDialog* dialog) = 0;
};

// The service in use; the real one unless a test installed another.
TDialogService& Dialogs();
// Installs a service and returns the previous one (nullptr restores the real service).
std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> service);

// Converts "Desc|*.a;*.b|All|*.*" to Qt's "Desc (*.a *.b);;All (*)": "*.*" is every file.
QString ToQtFilter(const QString& filter);
