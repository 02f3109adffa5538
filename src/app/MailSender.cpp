// The program entry of DvkPlxMail: one run of the mail sender, interactive
// (windows for prompts and messages) or unattended (for cron and timers: no
// window, messages on standard error, the outcome in the exit status).
#include "CommandLine.h"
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
    // No GUI platform is loaded: the run needs no display.
    QCoreApplication app(argc, argv);
    SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
    SetMessageSink([](const QString &text) {
        std::fprintf(stderr, "%s\n", UnattendedLine(text.toStdString()).c_str());
        std::fflush(stderr);
    });
    RunMailSend();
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
    SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
    QApplication::setWindowIcon(SimpleApplicationIcon());

    // The run loop of a program without a main window: it returns at once.
    QCoreApplication::processEvents();

    RunMailSend();

    // The database unit's clean-up (DBManager) runs as the application
    // object goes, after the run.
    QCoreApplication::quit();
    return 0;
}
