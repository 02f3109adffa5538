// The program entry of DvkPlxMail: one run of the mail sender, interactive
// (windows for prompts and messages) or unattended (for cron and timers: no
// window, messages on standard error, the outcome in the exit status).
//
// A run: the settings file (DvkPlxMail.ini) -> the database -> the stored
// mail settings -> the queue pass -> one SMTP session a mail; RunMailSend
// (uMailSendInit) holds that order.
#include "ComboBoxNew.h"
#include "CommandLine.h"
#include "CoreDumps.h"
#include "DBInit.h"
#include "MessDlgs.h"
#include "SimpleTrayIcon.h"
#include "StopSignals.h"
#include "uMailSendInit.h"
#include "uRunMode.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kUsageError = 64; // EX_USAGE

// One line on standard error, NUL bytes included.
void WriteErrorLine(const std::string &line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void WriteMessageLine(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    WriteErrorLine(UnattendedLine(std::string(utf8.constData(), static_cast<size_t>(utf8.size()))));
}

// After a stop signal in an interactive run nobody is expected to answer a
// window: the open ones close (a message box's text goes to standard error
// first) and later messages go there too. Runs on the main thread.
void CloseWindowsForStop()
{
    SetMessageSink(WriteMessageLine);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->isModal())
            continue;
        if (const auto *box = qobject_cast<QMessageBox *>(window))
            WriteMessageLine(box->text());
        window->close();
    }
}

// The exit status of a run: `status`, or 1 when a stop signal ended it
// early, which the last line on standard error says.
int EndOfRun(int status)
{
    if (RunOutcome.stopSignal == 0)
        return status;
    WriteErrorLine("DvkPlxMail: " + StoppedLine(RunOutcome));
    return 1;
}

int RunUnattended(int argc, char **argv)
{
    // No GUI platform is loaded: the run needs no display, and no widget is
    // made (the drop-down forms neither).
    QCoreApplication app(argc, argv);
    const TStopSignals stopSignals(nullptr);
    SetApplicationTitle(QString::fromUtf8(kApplicationTitle));
    SetMessageSink(WriteMessageLine);
    RunMailSend();
    FreeDBManager();
    return EndOfRun(RunExitStatus(RunOutcome));
}

} // namespace

int main(int argc, char **argv)
{
    // First, before any thread exists: every thread made later inherits the
    // blocked stop signals, and the process never leaves a core file.
    TStopSignals::Block();
    ForbidCoreDumps();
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
    const TStopSignals stopSignals(
        [](int) { QMetaObject::invokeMethod(qApp, CloseWindowsForStop, Qt::QueuedConnection); });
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
    return EndOfRun(0);
}
