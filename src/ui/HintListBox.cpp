#include "HintListBox.h"

#include "EventHandler.h"
#include "ListBoxFilterEngine.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;
constexpr char16_t kEscape = 27;

} // namespace

THintListBox::THintListBox(QWidget *parent)
    : TValueListBox(parent), m_engine(std::make_unique<TListBoxFilterEngine>(this))
{
    // A wide item shows its whole text in the hint, so the list needs no
    // horizontal scroll bar, which would take the room of a row.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse moves arrive without a pressed button, so the hint follows the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { ReleaseHint(); });
}

THintListBox::~THintListBox() = default;

QWidget *THintListBox::HintWindow() const
{
    return m_hint.get();
}

// The room an item's text has: the list's width less a scroll bar's width
// and 8 pixels. The scroll bar's extent is the width of a vertical scroll
// bar, which is also the width of a horizontal scroll bar's thumb box.
int THintListBox::HintLimit() const
{
    return width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) - 8;
}

// A key that types a character goes through the list's typing and then to
// the key-press handlers (KeyPressed); the view's own search by typed letters
// does not run, the filter engine does that work. Keys that type nothing
// (arrows, pages, Delete) move in the list as usual.
void THintListBox::keyPressEvent(QKeyEvent *event)
{
    const QString text = event->text();
    if (text.isEmpty() || event->key() == Qt::Key_Delete) {
        TValueListBox::keyPressEvent(event);
        return;
    }
    event->accept();
    RunEventHandler([this, &text] {
        for (const QChar key : text)
            if (!TypeChar(key))
                return;
    });
}

bool THintListBox::TypeChar(QChar key)
{
    if (key.unicode() >= 32) {
        m_typedText += key;
    } else if (key.unicode() == kBackspace) {
        m_typedText.chop(1);
    } else if (key.unicode() == kEscape) {
        m_typedText.clear();
        emit Escaped();
        return false;
    }
    if (key.unicode() != kEnter)
        m_engine->Filter(m_typedText);
    emit KeyPressed(key);
    return true;
}

void THintListBox::mouseMoveEvent(QMouseEvent *event)
{
    TValueListBox::mouseMoveEvent(event);
    const QListWidgetItem *item = itemAt(event->position().toPoint());
    if (!item)
        return;
    const int itemRow = row(item);
    if (itemRow == m_lastHintItem)
        return;
    ReleaseHint();
    m_lastHintItem = itemRow;
    if (fontMetrics().horizontalAdvance(item->text()) > HintLimit())
        ShowHint(item);
}

// Below the item, one item height and 5 pixels lower, as high as an item and
// as wide as the text in the hint's font and 10 pixels. The hint lies over
// the next rows and lets the pointer through to them: a pointer that moves
// down onto it stays in the list, which goes on showing the hints of the
// items under it.
void THintListBox::ShowHint(const QListWidgetItem *item)
{
    auto hint = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::WindowStaysOnTopHint |
                                                      Qt::WindowTransparentForInput);
    hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    hint->setAttribute(Qt::WA_ShowWithoutActivating);
    hint->setFont(QToolTip::font());
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
    hint->setPalette(palette);
    hint->setAutoFillBackground(true);
    hint->setTextFormat(Qt::PlainText);
    hint->setIndent(4);
    hint->setText(item->text());

    QRect rect = visualItemRect(item);
    const int itemHeight = rect.height();
    rect.translate(0, itemHeight + 5);
    rect.setHeight(itemHeight);
    rect.setWidth(QFontMetrics(hint->font()).horizontalAdvance(item->text()) + 10);
    rect.moveTopLeft(viewport()->mapToGlobal(rect.topLeft()));

    // A window shown now comes on top of the others in its stay-on-top layer.
    hint->setGeometry(rect);
    hint->show();
    m_hint = std::move(hint);
}

void THintListBox::ReleaseHint()
{
    m_hint.reset();
}

void THintListBox::mouseReleaseEvent(QMouseEvent *event)
{
    InheritedMouseRelease(event);
    emit MouseReleased();
}

void THintListBox::InheritedMouseRelease(QMouseEvent *event)
{
    TValueListBox::mouseReleaseEvent(event);
}

void THintListBox::focusOutEvent(QFocusEvent *event)
{
    ReleaseHint();
    TValueListBox::focusOutEvent(event);
}

void THintListBox::leaveEvent(QEvent *event)
{
    ReleaseHint();
    TValueListBox::leaveEvent(event);
}

THintCheckListBox::THintCheckListBox(QWidget *parent) : THintListBox(parent) {}

QListWidgetItem *THintCheckListBox::NewItem(const QString &text, int value) const
{
    QListWidgetItem *item = THintListBox::NewItem(text, value);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    return item;
}

// The list toggles a check box when the button is released over it.
void THintCheckListBox::InheritedMouseRelease(QMouseEvent *event)
{
    const QPersistentModelIndex index = indexAt(event->position().toPoint());
    const QVariant before = index.data(Qt::CheckStateRole);
    THintListBox::InheritedMouseRelease(event);
    if (index.isValid() && index.data(Qt::CheckStateRole) != before)
        emit CheckBoxClicked();
}
