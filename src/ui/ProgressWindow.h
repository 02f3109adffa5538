// The progress of a long pass: "Изпратени N от M писма" with a Cancel
// button ("Отказ"), captioned with the application title. The window opens
// at the first SetDone once the pass has run for a while (2 seconds unless
// told otherwise), so a short pass shows none. Its events are served while
// the pass waits for its mails (QCoreApplication::processEvents).
#pragma once

#include <QElapsedTimer>

#include <memory>

class QProgressDialog;

class TProgressWindow
{
public:
    explicit TProgressWindow(int total, int showAfterMs = 2000);
    ~TProgressWindow();
    TProgressWindow(const TProgressWindow &) = delete;
    TProgressWindow &operator=(const TProgressWindow &) = delete;

    void SetDone(int done);
    // The user pressed Cancel (or closed the window).
    bool Cancelled() const;

private:
    int m_total;
    int m_showAfterMs;
    QElapsedTimer m_clock;
    std::unique_ptr<QProgressDialog> m_dialog; // once shown
};
