// The notification-area icon of statement debugging: the application's icon
// with its title as the tip, and a popup menu shown at the cursor on a right
// click.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

class TSimpleTrayIcon : public QObject
{
public:
    // Adds the icon to the notification area. Where no notification area
    // can take it, the box "Failed creating tray icon!!!" is shown and the
    // object is made all the same.
    TSimpleTrayIcon();
    // Removes the icon.
    ~TSimpleTrayIcon() override;

    // Shown on a right click when no OnRightClick handler is set; not owned.
    QMenu *PopupMenu = nullptr;
    std::function<void(TSimpleTrayIcon &)> OnClick;
    std::function<void(TSimpleTrayIcon &)> OnRightClick;

    const QIcon &Icon() const { return m_icon; }
    // The application's title (its name for Qt), cut to 63 characters.
    QString Tip() const;
    // True when the notification area took the icon.
    bool Registered() const { return m_registered; }
    QSystemTrayIcon *TrayIcon() const { return m_tray.get(); }

    // What a left or right click on the icon does.
    void Click();
    void RightClick();

private:
    QIcon m_icon;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    bool m_registered = false;
};

// The application's icon, the tray icon's fallback when none is set: a
// small envelope drawn in code, so the binary carries it.
QIcon SimpleApplicationIcon();
