// An X server of the test's own (Xvfb on a free display), optionally with a
// notification area (trayer), and input as a person gives it: XTEST events
// to the focused window (xdotool windowfocus, then key or click).
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-screen"), QStringLiteral("0"),
                                                QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        if (m_server.waitForStarted(10000) && m_server.waitForReadyRead(10000))
            m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());
    }
    ~VirtualDisplay()
    {
        if (m_tray.state() != QProcess::NotRunning) {
            m_tray.terminate();
            m_tray.waitForFinished(5000);
        }
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    const QString &Display() const { return m_display; }

    // Starts a notification area (trayer, at the top right) and waits until
    // its panel is there.
    bool StartNotificationArea()
    {
        m_tray.setProcessEnvironment(Environment());
        m_tray.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                      QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--heighttype"),
                      QStringLiteral("pixel"), QStringLiteral("--height"), QStringLiteral("24")});
        return m_tray.waitForStarted(10000) && !WaitForWindow(QStringLiteral("^panel$")).isEmpty();
    }

    // The first window whose name matches the pattern, waiting up to 20 s;
    // empty when none came.
    QString WaitForWindow(const QString &pattern, int tries = 200) const
    {
        for (int i = 0; i < tries; ++i) {
            const QString window = Xdotool({QStringLiteral("search"), QStringLiteral("--name"), pattern})
                                       .split(QLatin1Char('\n'))
                                       .first()
                                       .trimmed();
            if (!window.isEmpty())
                return window;
            QThread::msleep(100);
        }
        return QString();
    }

    // The first window the notification area holds (an icon), waiting up to
    // 20 s; empty when none came.
    QString NotificationIcon() const
    {
        for (int i = 0; i < 200; ++i) {
            QProcess tree;
            tree.setProcessEnvironment(Environment());
            tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
            tree.waitForFinished(10000);
            const QStringList lines = QString::fromUtf8(tree.readAllStandardOutput()).split(QLatin1Char('\n'));
            for (int line = 0; line < lines.size(); ++line) {
                if (!lines[line].contains(QStringLiteral("\"panel\"")))
                    continue;
                // The panel's children follow it after a count line ("1 child:").
                for (int next = line + 1; next < lines.size() && next <= line + 3; ++next) {
                    const QString child = lines[next].trimmed();
                    if (child.startsWith(QStringLiteral("0x")))
                        return child.section(QLatin1Char(' '), 0, 0);
                }
            }
            QThread::msleep(100);
        }
        return QString();
    }

    // Focuses the window and types the keys into it.
    void Keys(const QString &window, const QStringList &keys) const
    {
        Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
        Xdotool(QStringList{QStringLiteral("key")} + keys);
    }

    // Waits for a window with that title, then types the keys into it. False
    // when no such window came.
    bool PressKeysIn(const QString &title, const QStringList &keys) const
    {
        const QString window = WaitForWindow(title);
        if (window.isEmpty())
            return false;
        Keys(window, keys);
        return true;
    }

    // Clicks a mouse button in the middle of a small window.
    void Click(const QString &window, int button) const
    {
        Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("5"),
                 QStringLiteral("5"), QStringLiteral("click"), QString::number(button)});
    }

    QString Xdotool(const QStringList &arguments) const
    {
        QProcess xdotool;
        xdotool.setProcessEnvironment(Environment());
        xdotool.start(QStringLiteral("xdotool"), arguments);
        xdotool.waitForFinished(10000);
        return QString::fromLatin1(xdotool.readAllStandardOutput());
    }

private:
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        return env;
    }

    QProcess m_server;
    QProcess m_tray;
    QString m_display;
};
