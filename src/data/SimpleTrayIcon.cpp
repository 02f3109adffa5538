/*
 * Shows the application's icon in the notification area and passes clicks on it on. A left click
 * goes to OnClick, and a right click goes to OnRightClick, or else opens PopupMenu at the cursor.
 * The icon is the application's window icon, or a drawn envelope when that is null. When no system
 * tray is available, only a message box appears and m_tray stays empty, so TrayIcon() returns null
 * and the destructor checks for it.
 */
#include "SimpleTrayIcon.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {
constexpr int kMaxTipLength = 63;
}

QIcon SimpleApplicationIcon()
{
    QIcon icon;
    // One pixmap for each of three sizes, drawn on a 16-unit grid. At size 32, unit is 2 and the
    // envelope rectangle is (2, 6, 28, 20).
    for (const int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal unit = size / 16.0;
        const QRectF envelope(unit, 3 * unit, 14 * unit, 10 * unit);
        painter.setPen(QPen(QColor(0x1f, 0x4e, 0x79), unit));
        painter.setBrush(QColor(0xf3, 0xd0, 0x6b));
        painter.drawRect(envelope);
        // The flap runs from both top corners down to the point (8, 9) in grid units.
        painter.drawPolyline(QPolygonF{envelope.topLeft(), QPointF(8 * unit, 9 * unit), envelope.topRight()});
        icon.addPixmap(pixmap);
    }
    return icon;
}

TSimpleTrayIcon::TSimpleTrayIcon()
    : m_icon(QApplication::windowIcon().isNull() ? SimpleApplicationIcon() : QApplication::windowIcon())
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                        QStringLiteral("Failed creating tray icon!!!"), QMessageBox::Ok);
        box.exec();
        return;
    }
    m_tray = std::make_unique<QSystemTrayIcon>(m_icon);
    m_tray->setToolTip(Tip());
    // Only Trigger and Context are handled; other activation reasons, such as a double click, do
    // nothing.
    connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Click();
        else if (reason == QSystemTrayIcon::Context)
            RightClick();
    });
    m_tray->show();
    // Set only after the icon is shown, so Registered() stays false on the failure path.
    m_registered = true;
}

TSimpleTrayIcon::~TSimpleTrayIcon()
{
    if (m_tray)
        m_tray->hide();
}

QString TSimpleTrayIcon::Tip() const
{
    return QCoreApplication::applicationName().left(kMaxTipLength);
}

void TSimpleTrayIcon::Click()
{
    if (OnClick)
        OnClick(*this);
}

void TSimpleTrayIcon::RightClick()
{
    if (OnRightClick)
        OnRightClick(*this);
    else if (PopupMenu)
        PopupMenu->popup(QCursor::pos());
}
