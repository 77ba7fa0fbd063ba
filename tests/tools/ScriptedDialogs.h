#pragma once
// A dialog service for tests: records every message box and answers every dialog from a
// script, so no test ever blocks on a modal window.

#include <QDialog>
#include <deque>
#include <functional>
#include <vector>

#include "platform/Dialogs.h"

struct TShownMessage {
  QString Text;
  QString Caption;
  int Flags = 0;
};

class TScriptedDialogs : public TDialogService {
public:
  int MessageBox(QWidget* owner, const QString& text, const QString& caption, int flags) override;
  std::optional<QString> OpenFile(QWidget* owner, const TOpenDialogOptions& options) override;
  std::optional<QString> SaveFile(QWidget* owner, const TSaveDialogOptions& options) override;
  std::optional<QFont> ChooseFont(QWidget* owner, const QFont& initial, const QColor& initialColor,
                                  std::function<void(const QFont&, const QColor&)> onApply,
                                  QColor* chosenColor) override;
  std::optional<QColor> ChooseColor(QWidget* owner, const QColor& initial) override;
  int ShowModal(QDialog* dialog) override;

  // Answers, taken in order; with none queued a dialog is cancelled.
  std::deque<std::function<std::optional<QString>(const TOpenDialogOptions&)>> OpenFileAnswers;
  std::deque<std::function<std::optional<QFont>(const QFont& initial,
                                                const std::function<void(const QFont&, const QColor&)>& apply)>>
      FontAnswers;
  std::deque<std::optional<QColor>> ColorAnswers;
  std::deque<std::function<std::optional<QString>(const TSaveDialogOptions&)>> SaveFileAnswers;
  // Answers of MB_YESNO boxes (IDYES, IDNO); with none queued the answer is IDNO.
  std::deque<int> QuestionAnswers;
  std::deque<std::function<int(QDialog*)>> ModalAnswers;

  std::vector<TShownMessage> Messages;
  std::vector<TOpenDialogOptions> OpenFileRequests;
  std::vector<TSaveDialogOptions> SaveFileRequests;
  int ModalCount = 0;

  void Reset();
};

// The scripted service installed by the test main.
TScriptedDialogs& Scripted();
