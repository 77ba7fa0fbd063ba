// The settings store: read once at start-up, before the command line, and written once when
// the main window closes. The main window drives it and keeps its own values on the main key.
// Single values that cannot be read or written are skipped silently; a save of the file that
// fails is reported.

#include <QApplication>
#include <QTimer>

#include "app/BrevantisForm.h"
#include "core/Numbers.h"
#include "graph/GraphForm.h"
#include "graph/StatisticsForm.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/StringList.h"
#include "platform/TextView.h"
#include "platform/WindowSettings.h"
#include "settings/Registry.h"
#include "settings/SettingsStore.h"
#include "ui_BrevantisForm.h"
#include "video/VideoPlayerForm.h"

namespace {

// The listing font's size in points; a font given in pixels is converted at the screen's
// resolution.
int FontPoints(const QWidget& Widget) {
  const QFont font = Widget.font();
  if (font.pointSize() > 0) return font.pointSize();
  return static_cast<int>(RoundTiesEven(static_cast<Extended>(font.pixelSize()) * 72 / Widget.logicalDpiY()));
}

}  // namespace

void TBrevantisForm::TellUnusedSettingsInABox() {
  TRegistry::SetStoreNotice([](const std::string& Message) {
    // Said once the windows are up, not from inside the read of the settings.
    QTimer::singleShot(0, qApp, Guarded([text = QString::fromStdString(Message)] {
                         Dialogs().MessageBox(nullptr, Application().ErrorText(text), Application().Title,
                                              MB_OK);
                       }));
  });
}

void TBrevantisForm::SaveSettings() {
  // The keys are written in one save, so that the file is read and replaced once and a failed
  // save is reported once, by the close.
  TSettingsStore store(TSettingsStore::TAccess::Write);
  SettingsStep([&] { WriteSettings(store); });
  SettingsStep([&] { FGraph->SaveSettings(store); });
  SettingsStep([&] { FVideo->SaveSettings(store); });
  // A window never shown this run has no bounds of its own to keep: what is stored stays.
  if (FStatisticsForm->WasShown()) SettingsStep([&] { FStatisticsForm->SaveSettings(store); });
  store.Save();
}

void TBrevantisForm::LoadSettings() {
  TSettingsStore store(TSettingsStore::TAccess::Read);
  ReadSettings(store);
  FGraph->LoadSettings(store);
  FVideo->LoadSettings(store);
  FStatisticsForm->LoadSettings(store);
}

void TBrevantisForm::WriteSettings(TSettingsStore& Store) {
  TTextView* memo = FUi->StatsMemo;
  WriteBounds(Store, Settings::MainBounds, *this);
  Store.Write(Settings::RecentFiles, CommaTextOf(FRecentFiles));
  Store.Write(Settings::FontName, memo->font().family());
  Store.Write(Settings::FontCharset, static_cast<int32_t>(memo->FontCharset()));
  Store.Write(Settings::FontColor, memo->FontColor());
  Store.Write(Settings::FontSize, static_cast<int32_t>(FontPoints(*memo)));
}

void TBrevantisForm::ReadSettings(TSettingsStore& Store) {
  TTextView* memo = FUi->StatsMemo;
  ReadBounds(Store, Settings::MainBounds, *this);
  if (const auto max = Store.Read(Settings::MaxRecentFiles)) FMaxRecentFiles = *max;
  // No more entries are taken than the list can keep.
  if (const auto recent = Store.Read(Settings::RecentFiles))
    SettingsStep([&] { SetCommaText(FRecentFiles, *recent, std::max<int32_t>(FMaxRecentFiles, 0)); });
  if (const auto name = Store.Read(Settings::FontName)) {
    QFont font = memo->font();
    font.setFamily(*name);
    memo->setFont(font);
  }
  if (const auto charset = Store.Read(Settings::FontCharset)) memo->SetFontCharset(*charset);
  if (const auto color = Store.Read(Settings::FontColor)) memo->SetFontColor(*color);
  if (const auto points = Store.Read(Settings::FontSize)) {
    QFont font = memo->font();
    font.setPointSize(*points);
    memo->setFont(font);
  }
  UpdateRecentFilesMenu();
}
