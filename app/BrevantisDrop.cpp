// Files dropped on the main window from a file manager: each is handled exactly as a
// command-line argument, in drop order, through the command line's own code.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QShowEvent>
#include <QUrl>

#include "app/BrevantisForm.h"
#include "core/Busy.h"
#include "platform/Application.h"
#include "platform/FileNames.h"

namespace {

// The local file names of a drag, in its order; empty when it carries anything that is not a
// local file, so such a drag is refused as a whole rather than opened in part.
QStringList DroppedFileNames(const QMimeData* data) {
  QStringList names;
  if (data == nullptr || !data->hasUrls()) return names;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    // The path's own bytes, decoded as the file system encodes names: toLocalFile would take
    // them for UTF-8 and lose a name in another encoding.
    QString name = DecodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    if (!url.host().isEmpty()) name = QStringLiteral("//") + url.host() + name;
    names.append(name);
  }
  return names;
}

// Opening never changes the dropped files, so the source is offered a copy (or a link), never
// a move, after which some sources delete their original.
bool ChooseDropAction(QDropEvent* event) {
  for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
    if (event->possibleActions().testFlag(action)) {
      event->setDropAction(action);
      return true;
    }
  }
  return false;
}

// A load pumps the event loop, so a drop could arrive in the middle of one; it is refused then
// rather than starting a second load inside the first.
bool CanTake(QDropEvent* event) {
  return !TBusy::Running(TWork::StatsLoad) && !DroppedFileNames(event->mimeData()).isEmpty() &&
         ChooseDropAction(event);
}

}  // namespace

// Switched on when the window shows, so that everything about drops stays in this file.
void TBrevantisForm::showEvent(QShowEvent* event) {
  setAcceptDrops(true);
  QMainWindow::showEvent(event);
}

void TBrevantisForm::dragEnterEvent(QDragEnterEvent* event) {
  event->ignore();
  Guard([&] { event->setAccepted(CanTake(event)); });
}

// Asked again on every move, since a load may have started since the drag entered.
void TBrevantisForm::dragMoveEvent(QDragMoveEvent* event) {
  event->ignore();
  Guard([&] { event->setAccepted(CanTake(event)); });
}

void TBrevantisForm::dropEvent(QDropEvent* event) {
  event->ignore();
  Guard([&] {
    if (!CanTake(event)) return;
    event->accept();
    // The files are opened once the drop is over: the source waits for the drop to finish, and
    // a load or the "Error" box would keep it waiting.
    QMetaObject::invokeMethod(this, Guarded([this, names = DroppedFileNames(event->mimeData())] {
                                if (!TBusy::Running(TWork::StatsLoad)) ProcessCommandLine(names);
                              }),
                              Qt::QueuedConnection);
  });
}
