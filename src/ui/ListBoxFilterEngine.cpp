/*
 * Narrows a TValueListBox by typed text in one of three modes. Rows that fail a match are taken
 * out with their values into m_hidden, and they go back through AddItem once they match again or
 * the text becomes empty. ShowOnly first brings every hidden row back, then hides the rows whose
 * values are not listed. In the delayed mode the text is only stored and a single-shot timer is
 * restarted, so only the last text typed within 300 ms is applied. All comparisons run on
 * UpperText of both sides, and TBoxUpdate holds painting off while many rows change.
 */
#include "ListBoxFilterEngine.h"

#include "CodePage.h"
#include "EventHandler.h"
#include "ValueListBox.h"

namespace {

// toStdString gives UTF-8 bytes, and UpperCodePage upper-cases those bytes before they are turned
// back into a QString.
QString UpperText(const QString &text)
{
    return QString::fromStdString(UpperCodePage(text.toStdString()));
}

// Repaints the box once, when the whole change is done.
class TBoxUpdate
{
public:
    // Updates are turned off when the object is made and back on when it goes out of scope, so a
    // whole change causes one repaint; copies are deleted so that the enable runs only once.
    explicit TBoxUpdate(QWidget *box) : m_box(box) { m_box->setUpdatesEnabled(false); }
    ~TBoxUpdate() { m_box->setUpdatesEnabled(true); }
    TBoxUpdate(const TBoxUpdate &) = delete;
    TBoxUpdate &operator=(const TBoxUpdate &) = delete;

private:
    QWidget *m_box;
};

} // namespace

TListBoxFilterEngine::TListBoxFilterEngine(TValueListBox *box) : m_box(box)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kDelayMs);
    // Each timeout applies the stored text through RunEventHandler, in the same way as the form's
    // other handlers.
    connect(&m_timer, &QTimer::timeout, this, [this] { RunEventHandler([this] { ApplyPending(); }); });
}

TListBoxFilterEngine::~TListBoxFilterEngine() = default;

void TListBoxFilterEngine::Filter(const QString &text)
{
    emit Filtering(text);
    // First-letter mode ignores `text` and searches with m_searchText, which is set separately
    // through SetSearchText.
    switch (m_mode) {
    case TFilterMode::FirstLetter:
        SearchFirstLetter();
        break;
    case TFilterMode::Prefix:
        if (text.isEmpty())
            RestoreHidden();
        else
            ApplyText(text, TMatch::BeginsWith);
        break;
    case TFilterMode::DelayedSubstring:
        m_pendingText = text;
        // Restarting the timer resets the countdown: if "a" and then "ab" are typed within 300 ms,
        // only "ab" is applied.
        m_timer.start();
        break;
    }
}

void TListBoxFilterEngine::SearchFirstLetter()
{
    if (m_searchText.isEmpty())
        return;
    // Only the last character is searched for: a search text of "kb" becomes "b".
    m_searchText = m_searchText.right(1);
    const QString letter = UpperText(m_searchText);
    const int count = m_box->count();
    int start = m_box->currentRow() < 0 ? 0 : m_box->currentRow();
    // After a hit, the search starts one row past the current one, so pressing the same letter
    // again steps to the next match; after a miss, the current row is checked as well.
    if (m_lastSearchFound)
        ++start;
    int found = -1;
    for (int row = start; row < count && found < 0; ++row)
        if (UpperText(m_box->item(row)->text()).startsWith(letter))
            found = row;
    // The search wraps around from the top; if nothing matches, the current row stays as it was.
    for (int row = 0; row < count && found < 0; ++row)
        if (UpperText(m_box->item(row)->text()).startsWith(letter))
            found = row;
    if (found >= 0)
        m_box->setCurrentRow(found);
    m_lastSearchFound = found >= 0;
}

void TListBoxFilterEngine::ApplyText(const QString &text, TMatch match)
{
    const QString upper = UpperText(text);
    const auto matches = [&](const QString &item) {
        const QString upperItem = UpperText(item);
        return match == TMatch::BeginsWith ? upperItem.startsWith(upper) : upperItem.contains(upper);
    };
    TBoxUpdate update(m_box);
    // Walking backwards means that taking a row out never shifts a row that has not yet been
    // visited.
    for (int row = m_box->count() - 1; row >= 0; --row)
        if (!matches(m_box->item(row)->text()))
            HideRow(row);
    // The hidden list is scanned from its back, so removeAt does not move the entries still to be
    // visited.
    for (qsizetype i = m_hidden.size() - 1; i >= 0; --i) {
        if (matches(m_hidden[i].text)) {
            m_box->AddItem(m_hidden[i].text, m_hidden[i].value);
            m_hidden.removeAt(i);
        }
    }
    m_box->setCurrentRow(0);
}

void TListBoxFilterEngine::RestoreHidden()
{
    // Rows go back from the end of the hidden list first, and the list is then emptied.
    for (qsizetype i = m_hidden.size() - 1; i >= 0; --i)
        m_box->AddItem(m_hidden[i].text, m_hidden[i].value);
    m_hidden.clear();
}

void TListBoxFilterEngine::HideRow(int row)
{
    const QListWidgetItem *item = m_box->item(row);
    // Rows are hidden from last to first, so prepending keeps the list order: hiding A, B, C
    // visits C, then B, then A, and the result is [A, B, C].
    m_hidden.prepend({item->text(), TValueListBox::ItemValue(item)});
    delete m_box->takeItem(row);
}

void TListBoxFilterEngine::ShowOnly(QList<int> values)
{
    // An empty list returns before anything is restored, so the box stays exactly as it was.
    if (values.isEmpty())
        return;
    TBoxUpdate update(m_box);
    RestoreHidden();
    for (int row = m_box->count() - 1; row >= 0; --row) {
        // Each matched value is taken out of `values`, so one value keeps at most one row. With
        // {5} and two rows of value 5, the later row (visited first) stays and the earlier row is
        // hidden.
        const qsizetype at = values.lastIndexOf(TValueListBox::ItemValue(m_box->item(row)));
        if (at >= 0)
            values.removeAt(at);
        else
            HideRow(row);
    }
    m_box->setCurrentRow(0);
}

void TListBoxFilterEngine::ApplyPending()
{
    m_timer.stop();
    const QString text = m_pendingText;
    if (text.isEmpty())
        RestoreHidden();
    else
        ApplyText(text, TMatch::Contains);
    // An empty text only restores the rows; the signal is raised only when a non-empty text leaves
    // no rows.
    if (!text.isEmpty() && m_box->count() == 0)
        emit EmptiedByText();
}
