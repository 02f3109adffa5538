/*
 * Shows the what() of a std::exception thrown by the handler in a message box.
 */
#include "EventHandler.h"

#include "MessDlgs.h"

#include <QString>

#include <exception>

void RunEventHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ShowMessageBox(QString::fromUtf8(error.what()));
    }
}
