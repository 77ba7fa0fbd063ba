/*
 * Each call takes the entry at the front of the queue for its kind of dialog; file, font and modal
 * entries are functions, run with what the caller passed in. An empty queue gives the cancelled
 * result. Messages and file requests are recorded before the queue is looked at, so they show up
 * even when nothing was queued. Answers and records stay until Reset.
 */
#include "tests/tools/ScriptedDialogs.h"

int TScriptedDialogs::MessageBox(QWidget*, const QString& text, const QString& caption, int flags) {
  Messages.push_back({text, caption, flags});
  // A box without MB_YESNO uses up no queued answer.
  if (!(flags & MB_YESNO)) return IDOK;
  if (QuestionAnswers.empty()) return IDNO;
  const int answer = QuestionAnswers.front();
  QuestionAnswers.pop_front();
  return answer;
}

std::optional<QString> TScriptedDialogs::SaveFile(QWidget*, const TSaveDialogOptions& options) {
  SaveFileRequests.push_back(options);
  if (SaveFileAnswers.empty()) return std::nullopt;
  auto answer = std::move(SaveFileAnswers.front());
  SaveFileAnswers.pop_front();
  return answer(options);
}

std::optional<QString> TScriptedDialogs::OpenFile(QWidget*, const TOpenDialogOptions& options) {
  OpenFileRequests.push_back(options);
  if (OpenFileAnswers.empty()) return std::nullopt;
  auto answer = std::move(OpenFileAnswers.front());
  OpenFileAnswers.pop_front();
  return answer(options);
}

std::optional<QFont> TScriptedDialogs::ChooseFont(QWidget*, const QFont& initial, const QColor& initialColor,
                                                  std::function<void(const QFont&, const QColor&)> onApply,
                                                  QColor* chosenColor) {
  // Set before the queue is checked, so a cancelled dialog also leaves the initial colour there.
  if (chosenColor) *chosenColor = initialColor;
  if (FontAnswers.empty()) return std::nullopt;
  auto answer = std::move(FontAnswers.front());
  FontAnswers.pop_front();
  return answer(initial, onApply);
}

std::optional<QColor> TScriptedDialogs::ChooseColor(QWidget*, const QColor&) {
  if (ColorAnswers.empty()) return std::nullopt;
  auto answer = ColorAnswers.front();
  ColorAnswers.pop_front();
  return answer;
}

int TScriptedDialogs::ShowModal(QDialog* dialog) {
  ++ModalCount;
  if (ModalAnswers.empty()) return QDialog::Rejected;
  auto answer = std::move(ModalAnswers.front());
  // Removed before it runs, so an answer that opens another modal dialog finds the next entry in
  // front.
  ModalAnswers.pop_front();
  return answer(dialog);
}

void TScriptedDialogs::Reset() { *this = TScriptedDialogs(); }

// The cast is unchecked: it holds only while the installed service is a TScriptedDialogs.
TScriptedDialogs& Scripted() { return static_cast<TScriptedDialogs&>(Dialogs()); }
