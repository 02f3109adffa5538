/*
 * Answers modal windows from a 10 ms timer. On each tick, Poll looks at the active modal widget;
 * when it is a new one, Poll takes the next queued step and runs it on that widget. A window that
 * stays modal too long, or that opens when no step remains, is recorded in m_unexpected and
 * closed. The static factories build steps that act through the real child widgets with QTest key
 * and mouse events, and each step closes the window when the widget it needs is missing.
 */
#include "ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {
constexpr int kPollMs = 10;

// Types text key by key, Cyrillic included, as a keyboard would send it.
void TypeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

constexpr int kMaxTicksOnOneWindow = 1000; // 10 s
} // namespace

void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

ModalDriver::ModalDriver(std::deque<Step> steps) : m_steps(std::move(steps))
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &ModalDriver::Poll);
    m_timer.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::Poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    // The step already ran on this window, so its ticks are only counted; after 1000 of them (10
    // s) it is closed as left open.
    if (modal == m_current) {
        if (++m_ticksOnCurrent > kMaxTicksOnOneWindow) {
            m_unexpected << QStringLiteral("left open: ") + modal->windowTitle();
            modal->close();
        }
        return;
    }
    // Recorded before the step runs, so that later ticks count time on this window instead of
    // handing it another step.
    m_current = modal;
    m_ticksOnCurrent = 0;
    if (m_steps.empty()) {
        m_unexpected << modal->windowTitle();
        modal->close();
        return;
    }
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    step(modal);
}

ModalDriver::Step ModalDriver::TypeAndPressEnter(const QString &text)
{
    return [text](QWidget *modal) {
        auto *edit = modal->findChild<QLineEdit *>();
        if (!edit) {
            modal->close();
            return;
        }
        // The text opens selected: typing replaces it, as a user's would.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            TypeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

ModalDriver::Step ModalDriver::ClickCancel()
{
    return [](QWidget *modal) {
        for (auto *button : modal->findChildren<QPushButton *>())
            if (button->objectName() == QLatin1String("CancelButton")) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        modal->close();
    };
}

ModalDriver::Step ModalDriver::CloseWindow()
{
    return [](QWidget *modal) { modal->close(); };
}

ModalDriver::Step ModalDriver::InspectPrompt(PromptSeen &seen, Step then)
{
    return [&seen, then](QWidget *modal) {
        seen.caption = modal->windowTitle();
        if (auto *label = modal->findChild<QLabel *>())
            seen.prompt = label->text();
        if (auto *edit = modal->findChild<QLineEdit *>()) {
            seen.text = edit->text();
            // True only when some text is selected and the selection is the whole text; an empty
            // edit gives false.
            seen.allSelected = edit->hasSelectedText() && edit->selectedText() == edit->text();
            seen.editFocused = modal->focusWidget() == edit;
        }
        for (auto *button : modal->findChildren<QPushButton *>())
            if (button->objectName() == QLatin1String("CancelButton"))
                seen.cancelCaption = button->text();
        // Inspecting changes nothing, so `then` answers the window exactly as it was found.
        then(modal);
    };
}

ModalDriver::Step ModalDriver::ReadBoxAndOk(BoxSeen &seen)
{
    return [&seen](QWidget *modal) {
        seen.caption = modal->windowTitle();
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            seen.text = box->text();
            for (auto *button : box->buttons())
                seen.buttons << button->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            return;
        }
        // Any modal window that is not a QMessageBox is closed rather than answered.
        modal->close();
    };
}
