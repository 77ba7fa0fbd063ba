// The command line: files opened in order by their kind, and the "/auto" switch.

#include "app/BrevantisForm.h"
#include "cli/ToolOptions.h"
#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "core/Exceptions.h"

QStringList CommandLineArguments(const TToolOptions& Options) {
  QStringList arguments;
  for (const std::string& file : Options.Files)
    arguments << DecodeFileName(QByteArray(file.data(), static_cast<qsizetype>(file.size())));
  return arguments;
}

QStringList CommandLineArguments(int argc, char** argv) {
  return CommandLineArguments(ParseToolOptions(std::vector<std::string>(argv + 1, argv + argc)));
}

void TBrevantisForm::OpenFile(const QString& FileName) {
  if (IsStatsFile(FileName))
    LoadStatsFile(FileName);
  else if (IsVideoFile(FileName))
    OpenVideoFile(FileName);
  else
    throw Exception("Unknown filename extension: " + FileName.toStdString());
  AddRecentFile(FileName);
}

void TBrevantisForm::ProcessCommandLine(const QStringList& Arguments) {
  QString errors;
  // Every failure is collected, so one bad argument never stops the others.
  auto attempt = [&errors](auto&& Step) {
    try {
      Step();
    } catch (const EAbort&) {
      // Cancelled (the program closing, or a later open): nothing to report.
    } catch (const std::exception& e) {
      errors += QString::fromUtf8(e.what()) + QLatin1Char('\r');
    }
  };
  FAutoStats = false;
  for (const QString& argument : Arguments) {
    // A close asked for during a load ends the start-up too.
    if (FCloseWhenLoaded) return;
    if (AnsiLowerCase(argument) == QLatin1String("/auto"))
      FAutoStats = true;
    else
      attempt([&] { OpenFile(argument); });
  }
  if (FCloseWhenLoaded) return;
  if (FAutoStats && !FVideoFileName.isEmpty())
    attempt([&] { LoadStatsFile(FindStatsForVideo(FVideoFileName)); });
  if (FCloseWhenLoaded) return;
  if (!errors.isEmpty()) Dialogs().MessageBox(this, errors, QStringLiteral("Error"), MB_OK | MB_ICONERROR);
}
