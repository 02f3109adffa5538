// Answers the program's modal windows (prompts, message boxes) through their
// real widgets while the code under test waits in their modal loops.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <ostream>
#include <functional>

class QWidget;

// QString in test failures: its UTF-8 text, not its bytes one by one.
void PrintTo(const QString &text, std::ostream *os);

class ModalDriver : public QObject
{
public:
    using Step = std::function<void(QWidget *modal)>;

    // Each step acts on the next modal window that opens, in order.
    explicit ModalDriver(std::deque<Step> steps);
    ~ModalDriver() override;

    // Modal windows that opened with no step left, or that stayed open past
    // the time limit; each was closed so that the test cannot hang.
    const QStringList &Unexpected() const { return m_unexpected; }
    size_t StepsLeft() const { return m_steps.size(); }

    // Steps for the input dialog.
    static Step TypeAndPressEnter(const QString &text);
    static Step ClickCancel();
    static Step CloseWindow();
    // Records the edit's text, whether it is all selected and focused, and
    // the Cancel caption, then presses Escape.
    struct PromptSeen
    {
        QString caption, prompt, text, cancelCaption;
        bool allSelected = false;
        bool editFocused = false;
    };
    static Step InspectPrompt(PromptSeen &seen, Step then);

    // Step for a message box: records its caption and text, then presses OK.
    struct BoxSeen
    {
        QString caption, text;
        QStringList buttons;
    };
    static Step ReadBoxAndOk(BoxSeen &seen);

private:
    void Poll();

    std::deque<Step> m_steps;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    int m_ticksOnCurrent = 0;
    QStringList m_unexpected;
};
