// The program entry of DvkPlxMail: one run of the mail sender, interactive
// (windows for prompts and messages) or unattended (for cron and timers: no
// window, messages on standard error, the outcome in the exit status).
//
// A run: the settings file (DvkPlxMail.ini) -> the database -> the stored
// mail settings -> the queue pass -> one SMTP session a mail; RunMailSend
// (uMailSendInit) holds that order.
#include "ComboBoxNew.h"
#include "CommandLine.h"
#include "DBInit.h"
#include "MessDlgs.h"
#include "SimpleTrayIcon.h"
#include "uMailSendInit.h"
#include "uRunMode.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kUsageError = 64; // EX_USAGE

int RunUnattended(int argc, char **argv)
{
    // No GUI platform is loaded: the run needs no display, and no widget is
    // made (the drop-down forms neither).
    QCoreApplication app(argc, argv);
    SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
    SetMessageSink([](const QString &text) {
        std::fprintf(stderr, "%s\n", UnattendedLine(text.toStdString()).c_str());
        std::fflush(stderr);
    });
    RunMailSend();
    FreeDBManager();
    return RunExitStatus(RunOutcome);
}

} // namespace

int main(int argc, char **argv)
{
    const TCommandLine line = ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    if (!line.error.empty()) {
        std::fprintf(stderr, "DvkPlxMail: %s\nTry 'DvkPlxMail --help' for more information.\n", line.error.c_str());
        return kUsageError;
    }
    if (line.help || line.version) {
        std::fputs((line.help ? UsageText() : VersionText()).c_str(), stdout);
        return 0;
    }
    RunOptions = line.options;
    if (RunOptions.unattended)
        return RunUnattended(argc, argv);

    QApplication app(argc, argv);
    // The drop-down lists' hidden forms, built before the run and freed after
    // everything else. Nothing in a run shows them.
    const TComboBoxNewUnit dropDownLists;
    SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
    QApplication::setWindowIcon(SimpleApplicationIcon());

    // The run loop of a program without a main window: it returns at once.
    QCoreApplication::processEvents();

    RunMailSend();

    // The clean-up in reverse order of the start: the data-access manager
    // (its statements, then its database and connection); the mail transport
    // went with the mail sender at the end of the run; the drop-down forms go
    // last, before the application object.
    FreeDBManager();
    return 0;
}
