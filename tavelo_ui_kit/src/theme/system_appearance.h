#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>

namespace tavelo::kit {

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
    explicit PortalSystemAppearance(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);
    bool prefersDark() const override { return _dark; }

    // The preference a portal value stands for: only 1 is dark.
    static bool isDarkScheme(uint colorScheme) { return colorScheme == 1; }

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(bool dark);
    bool _dark = false;
};

}  // namespace tavelo::kit
