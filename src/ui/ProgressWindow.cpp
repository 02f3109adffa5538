#include "ProgressWindow.h"

#include "MessDlgs.h"

#include <QProgressDialog>

namespace {

const char *const kProgressText = "Изпратени %1 от %2 писма";
const char *const kCancelText = "Отказ";

} // namespace

TProgressWindow::TProgressWindow(int total, int showAfterMs)
    : m_dialog(std::make_unique<QProgressDialog>(QString::fromUtf8(kProgressText).arg(0).arg(total),
                                                 QString::fromUtf8(kCancelText), 0, total > 0 ? total : 1)),
      m_total(total)
{
    m_dialog->setWindowTitle(ApplicationTitle());
    m_dialog->setWindowModality(Qt::ApplicationModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(showAfterMs);
    // The clock of the minimum duration starts with the first value.
    m_dialog->setValue(0);
}

TProgressWindow::~TProgressWindow() = default;

void TProgressWindow::SetDone(int done)
{
    m_dialog->setLabelText(QString::fromUtf8(kProgressText).arg(done).arg(m_total));
    m_dialog->setValue(done < m_total ? done : m_total);
}

bool TProgressWindow::Cancelled() const
{
    return m_dialog->wasCanceled();
}
