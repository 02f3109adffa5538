#include "HookedForm.h"

#include "DropDownOwner.h"
#include "EventHandler.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

// A Qt::Tool window is kept out of the task bar, as the drop-down was; a
// widget does not scroll by itself, so nothing stands for the form's
// automatic scrolling being off.
THookedForm::THookedForm()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(kWidth, kHeight);
}

THookedForm::~THookedForm()
{
    if (QWindow *window = windowHandle())
        window->removeEventFilter(this);
}

void THookedForm::FillWith(QWidget *child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

void THookedForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        RunEventHandler([this] {
            const bool active = isActiveWindow();
            if (TDropDownOwner *owner = DropDownOwner()) {
                const QWidget *parentForm = owner->ParentForm();
                const bool parentActive = parentForm && parentForm->isActiveWindow();
                if (parentActive != active)
                    owner->ShowParentFormActive(active);
            }
            if (!active)
                emit Deactivated();
        });
    }
    QWidget::changeEvent(event);
}

// A one-pixel frame around the client area. Qt has no window-frame colour;
// the shadow colour is the palette's dark frame colour (black by default,
// as the window frame is).
void THookedForm::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Shadow), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void THookedForm::showEvent(QShowEvent *event)
{
    // The native window exists from here on; installing twice keeps one filter.
    if (QWindow *window = windowHandle())
        window->installEventFilter(this);
    QWidget::showEvent(event);
}

bool THookedForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress) {
        raise();
        RunEventHandler([this] {
            const TDropDownOwner *owner = DropDownOwner();
            if (!isActiveWindow() && owner && owner->ParentForm())
                owner->ParentForm()->activateWindow();
        });
    }
    return QWidget::eventFilter(watched, event);
}
