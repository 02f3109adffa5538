#include <QApplication>
#include "uMailSendInit.h"
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    RunMailSend();
    return 0;
}
