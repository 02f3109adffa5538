// The statement debugging window: while debugging is on, every statement of
// the data access layer stops before it runs and shows its SQL text, which
// can be edited, and its parameters, whose values can be changed; it then
// runs with the text and values as they were left.
#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

#include <exception>
#include <string>
#include <vector>

class QDateTimeEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TSqlParams;

class TSimpleQueryDebug : public QDialog
{
public:
    // Built in code: 640 x 460, fixed, "ДОРВИК Debug", centred, the system's
    // message-box font; the memo, the parameter grid at the right (300 wide)
    // and the bottom panel (32 high) with "Затваряне" and "Изход".
    TSimpleQueryDebug();

    // Shows the statement modally when debugging is on and hands back the
    // text as the memo holds it; the parameters get the values as the grid
    // holds them. Nothing happens when debugging is off. A window that cannot
    // be built or filled, or a value that does not fit its parameter, raises
    // before anything runs.
    static void DebugStatement(std::string &text, TSqlParams *params);

    // The statement to show.
    void SetStatement(const std::string &text, TSqlParams *params);
    // One row per parameter (none: no grid, the memo takes the whole width).
    void FillParams();
    // The values of the rows that were changed go back to their parameters
    // (a time as a time, a date as a date and time); a row still being
    // edited gives what its editor shows.
    void StoreParams();

    QPlainTextEdit *Memo() const { return m_memo; }
    QTableWidget *Grid() const { return m_grid; }
    QWidget *Panel() const { return m_panel; }
    QPushButton *CloseButton() const { return m_closeButton; }
    QPushButton *ExitButton() const { return m_exitButton; }

protected:
    // Sees every key typed in the window first: the backtick closes it (and
    // stays in the text), Escape switches debugging off and closes it.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Every close stores the parameters (buttons, keys, the close box).
    void done(int result) override;

private:
    struct Row
    {
        QString shown;                     // the text a text row was filled with
        QDateTimeEdit *dateEdit = nullptr; // the editor of a date or time row
        QVariant dateShown;                // the value it was filled with
    };

    // Writes what the editor open on a text row shows into the row.
    void CommitEditor(int row);

    TSqlParams *m_params = nullptr;
    QTableWidget *m_grid = nullptr;
    QWidget *m_panel = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    QPushButton *m_closeButton = nullptr;
    QPushButton *m_exitButton = nullptr;
    std::vector<Row> m_rows;
    std::exception_ptr m_storeError; // a value that did not fit, raised after the window
};
