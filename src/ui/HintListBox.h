// The drop-down lists: list boxes that show an item's full text in a hint
// window when it is wider than the list, and that filter their items by the
// text typed into them. The check list is the same list with check boxes.
#pragma once

#include "ValueListBox.h"

#include <QChar>
#include <QString>

#include <memory>

class QLabel;
class TListBoxFilterEngine;

class THintListBox : public TValueListBox
{
    Q_OBJECT

public:
    explicit THintListBox(QWidget *parent = nullptr);
    ~THintListBox() override;

    TListBoxFilterEngine &FilterEngine() const { return *m_engine; }
    const QString &TypedText() const { return m_typedText; }
    // The hint window shown now, or none.
    QWidget *HintWindow() const;
    // The row whose hint was considered last (-1 before the first).
    int LastHintItem() const { return m_lastHintItem; }
    // The widest text an item may have without a hint, in pixels.
    int HintLimit() const;

signals:
    // A typed character, after the list's own typing work (Escape excepted).
    void KeyPressed(QChar key);
    // Escape was typed: the typed text is emptied, and the drop-down is to
    // close without taking the choice.
    void Escaped();
    // A mouse button was released over the list.
    void MouseReleased();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;
    // The list's own handling of a mouse release, before MouseReleased.
    virtual void InheritedMouseRelease(QMouseEvent *event);

private:
    // False when the character ends the key's handling.
    bool TypeChar(QChar key);
    void ShowHint(const QListWidgetItem *item);
    void ReleaseHint();

    int m_lastHintItem = -1;
    std::unique_ptr<QLabel> m_hint;
    QString m_typedText;
    std::unique_ptr<TListBoxFilterEngine> m_engine;
};

class THintCheckListBox : public THintListBox
{
    Q_OBJECT

public:
    explicit THintCheckListBox(QWidget *parent = nullptr);

signals:
    // The user clicked an item's check box (raised before MouseReleased).
    void CheckBoxClicked();

protected:
    // Items come unchecked.
    QListWidgetItem *NewItem(const QString &text, int value) const override;
    void InheritedMouseRelease(QMouseEvent *event) override;
};
