/*
 * Keeps the clock from construction and creates the application-modal progress dialog only at the
 * first SetDone after showAfterMs has passed; later calls update its label and bar, and Cancelled
 * reads the dialog's cancel flag.
 */
#include "ProgressWindow.h"

#include "MessDlgs.h"

#include <QProgressDialog>

namespace {

const char *const kProgressText = "Изпратени %1 от %2 писма";
const char *const kCancelText = "Отказ";

} // namespace

TProgressWindow::TProgressWindow(int total, int showAfterMs) : m_total(total), m_showAfterMs(showAfterMs)
{
    m_clock.start();
}

TProgressWindow::~TProgressWindow() = default;

void TProgressWindow::SetDone(int done)
{
    const QString text = QString::fromUtf8(kProgressText).arg(done).arg(m_total);
    if (!m_dialog) {
        // A pass that ends sooner shows nothing at all.
        if (m_clock.elapsed() < m_showAfterMs)
            return;
        // A total of 0 still gives the bar a range of 0..1, so the range is never empty.
        m_dialog = std::make_unique<QProgressDialog>(text, QString::fromUtf8(kCancelText), 0, m_total > 0 ? m_total : 1);
        m_dialog->setWindowTitle(ApplicationTitle());
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        m_dialog->show();
    }
    m_dialog->setLabelText(text);
    // Values above the total are shown as the total: 7 of 5 fills the bar without going past it.
    m_dialog->setValue(done < m_total ? done : m_total);
}

bool TProgressWindow::Cancelled() const
{
    // Returns false until the dialog exists, so a pass with no window can never be cancelled.
    return m_dialog && m_dialog->wasCanceled();
}
