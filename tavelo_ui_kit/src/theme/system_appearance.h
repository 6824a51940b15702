#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tavelo::kit {

// One value of the freedesktop settings portal (org.freedesktop.portal.Settings), read once and then followed
// through its SettingChanged signal. `answered` fires with each value that arrives (the first read's and every
// change's); nothing fires when there is no session bus, no portal or no such key.
//   PortalSetting s(bus, "org.freedesktop.appearance", "color-scheme");
//   connect(&s, &PortalSetting::answered, this, [](const QVariant& v) { ... });
class PortalSetting final : public QObject {
    Q_OBJECT
public:
    static constexpr int kReadTimeoutMs = 2000; // the first read waits at most this long for the portal

    PortalSetting(const QDBusConnection& bus, QString group, QString key, QObject* parent = nullptr);

Q_SIGNALS:
    void answered(const QVariant& value);

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QString _group;
    QString _key;
};

// The desktop's light or dark preference, which the theme mode "system" follows.
class SystemAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool prefersDark() const = 0;

Q_SIGNALS:
    void changed();
};

// A preference set by its owner: tests, and desktops that offer nothing to read.
class FixedSystemAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    explicit FixedSystemAppearance(bool dark = false, QObject* parent = nullptr);
    bool prefersDark() const override { return _dark; }
    void setPrefersDark(bool dark);

private:
    bool _dark;
};

// The freedesktop settings portal's "color-scheme" (1 = prefer dark, 2 = prefer light, 0 = no preference). Light
// until the portal answers, and light when there is no session bus or no portal; follows the portal's changes.
class PortalSystemAppearance final : public SystemAppearance {
    Q_OBJECT
public:
    explicit PortalSystemAppearance(
        const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    bool prefersDark() const override { return _dark; }

    // The preference a portal value stands for: only 1 is dark.
    static bool isDarkScheme(uint colorScheme) { return colorScheme == 1; }

private:
    void apply(bool dark);
    bool _dark = false;
};

// Whether the desktop asks applications to leave out decorative animation.
class SystemMotion : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool reduced READ reducedMotion NOTIFY changed)
public:
    using QObject::QObject;
    virtual bool reducedMotion() const = 0;

Q_SIGNALS:
    void changed();
};

// A value set by its owner: tests, and TAVELO_REDUCED_MOTION=1 (screenshots of the first pose).
class FixedSystemMotion final : public SystemMotion {
    Q_OBJECT
public:
    explicit FixedSystemMotion(bool reduced = false, QObject* parent = nullptr);
    bool reducedMotion() const override { return _reduced; }
    void setReducedMotion(bool reduced);

private:
    bool _reduced;
};

// The settings portal's "org.gnome.desktop.interface" "enable-animations": false means reduced motion. Motion is
// allowed until the portal answers, and when nothing answers; follows the portal's changes.
class PortalSystemMotion final : public SystemMotion {
    Q_OBJECT
public:
    explicit PortalSystemMotion(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    bool reducedMotion() const override { return _reduced; }

private:
    bool _reduced = false;
};

// The process's motion source: a fixed "reduced" when TAVELO_REDUCED_MOTION is 1, else the portal.
SystemMotion* makeSystemMotion(QObject* parent);

} // namespace tavelo::kit
