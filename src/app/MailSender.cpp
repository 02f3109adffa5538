// The program entry of DvkPlxMail: one run of the mail sender.
#include "MessDlgs.h"
#include "uMailSendInit.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    SetApplicationTitle(QString::fromUtf8(kApplicationTitle));

    // The run loop of a program without a main window: it returns at once.
    QCoreApplication::processEvents();

    RunMailSend();

    // The database unit's clean-up (DBManager) runs as the application
    // object goes, after the run.
    QCoreApplication::quit();
    return 0;
}
