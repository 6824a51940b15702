/*
 * Gives QML a view of the application settings without keeping a copy of them. Getters read the
 * notifier's current state on each call, and setters pass the value to the notifier and return
 * nothing. A binding therefore refreshes when the notifier reports stateChanged, which the
 * constructor forwards as changed. The properties have no WRITE accessor, so QML has to call the
 * setters instead of assigning.
 */
#pragma once

#include "features/app_settings/app_settings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tavelo::shell {

// The settings record for QML (Providers.settings): one property per field, one setter per editable field.
// Every property changes together with the record (one `changed` signal).
class QmlAppSettings : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY changed)
    Q_PROPERTY(QString downloadDir READ downloadDir NOTIFY changed)
    Q_PROPERTY(int themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(qint64 listenPort READ listenPort NOTIFY changed)
    Q_PROPERTY(bool autoAcceptPaired READ autoAcceptPaired NOTIFY changed)
    Q_PROPERTY(bool enableClipboardSync READ enableClipboardSync NOTIFY changed)
    Q_PROPERTY(QString portalUrl READ portalUrl NOTIFY changed)
    Q_PROPERTY(bool bringToFrontOnRequest READ bringToFrontOnRequest NOTIFY changed)
    Q_PROPERTY(bool autoMountUsb READ autoMountUsb NOTIFY changed)
    Q_PROPERTY(bool visiblePairedOnly READ visiblePairedOnly NOTIFY changed)
    Q_PROPERTY(bool isLoaded READ isLoaded NOTIFY changed)

public:
    // The notifier is held by reference and not owned, so it must outlive this object.
    explicit QmlAppSettings(SettingsNotifier& notifier, QObject* parent = nullptr);

    const AppSettings& state() const { return _notifier.state(); }
    QString deviceName() const { return state().deviceName; }
    QString downloadDir() const { return state().downloadDir; }
    // QML sees the enum's integer value. setThemeMode() converts back through themeModeFromIndex,
    // so both directions must keep the same numbering.
    int themeMode() const { return static_cast<int>(state().themeMode); }
    QString language() const { return state().language; }
    qint64 listenPort() const { return state().listenPort; }
    bool autoAcceptPaired() const { return state().autoAcceptPaired; }
    bool enableClipboardSync() const { return state().enableClipboardSync; }
    // Has no setter here, so QML can only read it.
    QString portalUrl() const { return state().portalUrl; }
    bool bringToFrontOnRequest() const { return state().bringToFrontOnRequest; }
    bool autoMountUsb() const { return state().autoMountUsb; }
    bool visiblePairedOnly() const { return state().visiblePairedOnly; }
    bool isLoaded() const { return state().isLoaded; }

    Q_INVOKABLE void setDeviceName(const QString& value) { _notifier.setDeviceName(value); }
    Q_INVOKABLE void setDownloadDir(const QString& value) { _notifier.setDownloadDir(value); }
    Q_INVOKABLE void setThemeMode(int value) { _notifier.setThemeMode(kit::themeModeFromIndex(value)); }
    Q_INVOKABLE void setLanguage(const QString& value) { _notifier.setLanguage(value); }
    Q_INVOKABLE void setListenPort(qint64 value) { _notifier.setListenPort(value); }
    Q_INVOKABLE void setAutoAcceptPaired(bool value) { _notifier.setAutoAcceptPaired(value); }
    Q_INVOKABLE void setEnableClipboardSync(bool value) { _notifier.setEnableClipboardSync(value); }
    Q_INVOKABLE void setBringToFrontOnRequest(bool value) { _notifier.setBringToFrontOnRequest(value); }
    Q_INVOKABLE void setAutoMountUsb(bool value) { _notifier.setAutoMountUsb(value); }
    Q_INVOKABLE void setVisiblePairedOnly(bool value) { _notifier.setVisiblePairedOnly(value); }

    // For C++ callers: neither a property nor invokable, so QML cannot reach the notifier through
    // it.
    SettingsNotifier& notifier() const { return _notifier; }

Q_SIGNALS:
    // Carries no field name, so one edit makes QML re-evaluate the bindings of all properties, the
    // unchanged ones included.
    void changed();

private:
    SettingsNotifier& _notifier;
};

} // namespace tavelo::shell
