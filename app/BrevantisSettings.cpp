// The settings store: read once at start-up, before the command line, and written once when
// the main window closes. The main window drives it and keeps its own values on the main key.
// Single values that cannot be read or written are skipped silently; a save of the file that
// fails is reported.

#include "app/BrevantisForm.h"
#include "graph/GraphForm.h"
#include "graph/StatisticsForm.h"
#include "platform/ColorText.h"
#include "platform/Registry.h"
#include "platform/StringList.h"
#include "platform/TextView.h"
#include "platform/WindowSettings.h"
#include "core/Numbers.h"
#include "ui_BrevantisForm.h"
#include "video/VideoPlayerForm.h"

namespace {

const char* const MainKey = "\\Software\\Tamberlow\\Brevantis";
const char* const GraphKey = "\\Software\\Tamberlow\\Brevantis\\Graph";
const char* const VideoKey = "\\Software\\Tamberlow\\Brevantis\\Video";
const char* const StatisticsKey = "\\Software\\Tamberlow\\Brevantis\\Statistics";
constexpr int32_t MaxFontPoints = 1000;

// The listing font's size in points; a font given in pixels is converted at the screen's
// resolution.
int FontPoints(const QWidget& Widget) {
  const QFont font = Widget.font();
  if (font.pointSize() > 0) return font.pointSize();
  return static_cast<int>(RoundTiesEven(static_cast<Extended>(font.pixelSize()) * 72 / Widget.logicalDpiY()));
}

}  // namespace

void TBrevantisForm::SaveSettings() {
  TRegistry registry(KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
  registry.SetRootKey(HKEY_CURRENT_USER);
  // The keys are written in one save, so that the file is read and replaced once and a
  // failed save is reported once, by the close. A key that cannot be opened gets none of its
  // values (an open that fails keeps the previous key open), and the next key is tried.
  if (registry.OpenKey(QString::fromLatin1(MainKey), true)) SettingsStep([&] { WriteSettings(registry); });
  if (registry.OpenKey(QString::fromLatin1(GraphKey), true))
    SettingsStep([&] { FGraph->SaveSettings(registry); });
  if (registry.OpenKey(QString::fromLatin1(VideoKey), true))
    SettingsStep([&] { FVideo->SaveSettings(registry); });
  // A window never shown this run has no bounds of its own to keep: what is stored stays.
  if (FStatisticsForm->WasShown() && registry.OpenKey(QString::fromLatin1(StatisticsKey), true))
    SettingsStep([&] { FStatisticsForm->SaveSettings(registry); });
  registry.CloseKey();
}

void TBrevantisForm::LoadSettings() {
  TRegistry registry(KEY_QUERY_VALUE);
  registry.SetRootKey(HKEY_CURRENT_USER);
  if (registry.OpenKey(QString::fromLatin1(MainKey), false)) {
    ReadSettings(registry);
    registry.CloseKey();
  }
  if (registry.OpenKey(QString::fromLatin1(GraphKey), false)) {
    FGraph->LoadSettings(registry);
    registry.CloseKey();
  }
  if (registry.OpenKey(QString::fromLatin1(VideoKey), false)) {
    FVideo->LoadSettings(registry);
    registry.CloseKey();
  }
  if (registry.OpenKey(QString::fromLatin1(StatisticsKey), false)) {
    FStatisticsForm->LoadSettings(registry);
    registry.CloseKey();
  }
}

void TBrevantisForm::WriteSettings(TRegistry& Registry) {
  TTextView* memo = FUi->StatsMemo;
  WriteBounds(Registry, *this);
  SettingsStep([&] { Registry.WriteString(QStringLiteral("RecentFiles"), CommaTextOf(FRecentFiles)); });
  SettingsStep([&] { Registry.WriteString(QStringLiteral("Font.Name"), memo->font().family()); });
  SettingsStep([&] { Registry.WriteInteger(QStringLiteral("Font.Charset"), memo->FontCharset()); });
  SettingsStep([&] { Registry.WriteString(QStringLiteral("Font.Color"), ColorToString(memo->FontColor())); });
  SettingsStep([&] { Registry.WriteInteger(QStringLiteral("Font.Size"), FontPoints(*memo)); });
}

void TBrevantisForm::ReadSettings(TRegistry& Registry) {
  TTextView* memo = FUi->StatsMemo;
  ReadBounds(Registry, *this);
  SettingsStep([&] { FMaxRecentFiles = Registry.ReadInteger(QStringLiteral("MaxRecentFiles")); });
  // No more entries are taken than the list can keep.
  SettingsStep([&] {
    SetCommaText(FRecentFiles, Registry.ReadString(QStringLiteral("RecentFiles")),
                 std::max<int32_t>(FMaxRecentFiles, 0));
  });
  SettingsStep([&] {
    const QString name = Registry.ReadString(QStringLiteral("Font.Name"));
    if (name.isEmpty()) return;
    QFont font = memo->font();
    font.setFamily(name);
    memo->setFont(font);
  });
  SettingsStep([&] {
    // A character set is one byte; anything else is no character set.
    const int32_t charset = Registry.ReadInteger(QStringLiteral("Font.Charset"));
    if (charset >= 0 && charset <= 255) memo->SetFontCharset(charset);
  });
  SettingsStep([&] { memo->SetFontColor(StringToColor(Registry.ReadString(QStringLiteral("Font.Color")))); });
  SettingsStep([&] {
    // A size beyond any font dialog's list would make the listing unusable.
    const int32_t points = Registry.ReadInteger(QStringLiteral("Font.Size"));
    if (points <= 0 || points > MaxFontPoints) return;
    QFont font = memo->font();
    font.setPointSize(points);
    memo->setFont(font);
  });
  UpdateRecentFilesMenu();
}
