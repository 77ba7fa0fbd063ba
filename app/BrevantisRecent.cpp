// The recent-files list and its numbered items in the File menu.

#include <QAction>
#include <QMenu>

#include "app/BrevantisForm.h"
#include "core/Busy.h"
#include "platform/Application.h"
#include "platform/FileNames.h"
#include "core/Exceptions.h"
#include "ui_BrevantisForm.h"

namespace {

// "&1" ... "&9" and "1&0" give the first ten items an accelerator; the rest have none.
QString RecentCaption(int Index, const QString& FileName) {
  if (Index < 9) return QStringLiteral("&%1 %2").arg(Index + 1).arg(FileName);
  if (Index == 9) return QStringLiteral("1&0 %1").arg(FileName);
  return QStringLiteral("%1 %2").arg(Index + 1).arg(FileName);
}

}  // namespace

void TBrevantisForm::AddRecentFile(const QString& FileName) {
  const QString full = ExpandUNCFileName(FileName);
  for (const QString& entry : FRecentFiles)
    if (AnsiCompareText(entry, full) == 0) return;
  FRecentFiles.insert(0, full);
  UpdateRecentFilesMenu();
}

void TBrevantisForm::UpdateRecentFilesMenu() {
  // The settings store never holds a negative capacity; one read from a damaged store keeps
  // no entries, like a capacity of 0.
  const qsizetype capacity = std::max<int32_t>(FMaxRecentFiles, 0);
  while (FRecentFiles.size() > capacity) FRecentFiles.removeLast();

  QMenu* menu = FUi->FileMenu;
  for (;;) {
    const QList<QAction*> items = menu->actions();
    const qsizetype first = items.indexOf(FUi->FileSeparator1);
    if (first + 1 >= items.size() || items[first + 1] == FUi->FileSeparator2) break;
    QAction* item = items[first + 1];
    menu->removeAction(item);
    // An item may be the one whose click is running; it is freed once that has returned.
    item->deleteLater();
  }
  for (qsizetype i = 0; i < FRecentFiles.size(); ++i) {
    auto* item = new QAction(RecentCaption(static_cast<int>(i), FRecentFiles[i]), this);
    item->setData(static_cast<int>(i));
    item->setEnabled(!TBusy::Running(TWork::StatsLoad));
    connect(item, &QAction::triggered, this, [this, item] { Guard([&] { RecentFileClick(item); }); });
    menu->insertAction(FUi->FileSeparator2, item);
  }
}

void TBrevantisForm::RecentFileClick(QObject* Sender) {
  const int index = qobject_cast<QAction*>(Sender)->data().toInt();
  if (index < 0 || index >= FRecentFiles.size())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  const QString entry = FRecentFiles[index];
  RefuseWhileLoading();
  if (IsStatsFile(entry)) {
    LoadStatsFile(entry);
  } else {
    OpenVideoFile(entry);
    LoadStatsFile(FindStatsForVideo(entry));
  }
}
