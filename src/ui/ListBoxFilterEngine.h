// Filtering of a drop-down list by typed text: items that do not match are
// taken out of the list and kept aside, and come back when they match again.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

class TValueListBox;

enum class TFilterMode : std::uint8_t
{
    FirstLetter = 0,      // select the next item that begins with the search text's last character
    Prefix = 1,           // keep the items that begin with the text
    DelayedSubstring = 2, // keep the items that contain the text, 300 ms after the last one typed
};

// An item taken out of the list: its text and its value (the owner's item index).
struct THiddenItem
{
    QString text;
    int value = -1;

    bool operator==(const THiddenItem &) const = default;
};

class TListBoxFilterEngine : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDelayMs = 300;

    // Works on `box`, which it does not own.
    explicit TListBoxFilterEngine(TValueListBox *box);
    ~TListBoxFilterEngine() override;

    // Filters the box with `text` as the mode says. Comparisons are made on
    // texts upper-cased as the system code page does.
    void Filter(const QString &text);

    // Keeps in the box only the items whose values are in `values` (all
    // hidden items come back first); an empty list changes nothing.
    void ShowOnly(QList<int> values);

    TFilterMode Mode() const { return m_mode; }
    void SetMode(TFilterMode mode) { m_mode = mode; }
    // The text that first-letter mode searches with (empty at creation).
    const QString &SearchText() const { return m_searchText; }
    void SetSearchText(const QString &text) { m_searchText = text; }
    bool LastSearchFound() const { return m_lastSearchFound; }

    // In their order: the front is the first to go back last.
    const QList<THiddenItem> &HiddenItems() const { return m_hidden; }
    const QString &PendingText() const { return m_pendingText; }
    const QTimer &Timer() const { return m_timer; }

signals:
    // Raised at the start of every Filter call with the text it was given.
    void Filtering(const QString &text);
    // A delayed text that is not empty has left the box without items.
    void EmptiedByText();

private:
    enum class TMatch
    {
        BeginsWith,
        Contains,
    };

    void SearchFirstLetter();
    void ApplyText(const QString &text, TMatch match);
    void RestoreHidden();
    void HideRow(int row);
    void ApplyPending();

    TValueListBox *m_box;
    QList<THiddenItem> m_hidden;
    QString m_searchText;
    TFilterMode m_mode = TFilterMode::FirstLetter;
    bool m_lastSearchFound = false;
    QTimer m_timer;
    QString m_pendingText;
};
