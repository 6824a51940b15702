#pragma once

#include "features/app_settings/theme.h"
#include "platform/preference_store.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tavelo::shell {

// 0 system, 1 light, 2 dark, as stored under "themeMode".
using ThemeMode = kit::ThemeMode;
using tavelo::readThemeMode;

// The user's settings. Every field but isLoaded is kept under its own preference key (the field's name).
struct AppSettings {
    // The built-in base address of the update service: none until the maker runs an update server. Without an
    // address (this, or portalUrl set in the settings file) the updater never checks.
    static inline const QString kDefaultPortalUrl = QString();

    QString deviceName;
    QString downloadDir; // empty: the default folder (Downloads, else Documents)
    ThemeMode themeMode = ThemeMode::system;
    QString language = QStringLiteral("en");
    qint64 listenPort = 53317;
    bool autoAcceptPaired = false;
    bool enableClipboardSync = false;
    QString portalUrl = kDefaultPortalUrl;
    bool autostartEnabled = false; // carried through load and save only
    bool bringToFrontOnRequest = true;
    bool autoMountUsb = true;
    bool visiblePairedOnly = false;
    bool isLoaded = false; // never stored

    struct Changes {
        std::optional<QString> deviceName;
        std::optional<QString> downloadDir;
        std::optional<ThemeMode> themeMode;
        std::optional<QString> language;
        std::optional<qint64> listenPort;
        std::optional<bool> autoAcceptPaired;
        std::optional<bool> enableClipboardSync;
        std::optional<bool> bringToFrontOnRequest;
        std::optional<bool> autoMountUsb;
        std::optional<bool> visiblePairedOnly;
    };
    // A copy with the given fields replaced; portalUrl, autostartEnabled and isLoaded always stay.
    AppSettings copyWith(const Changes& c) const;
};

namespace settings_keys {
inline const QString deviceName = QStringLiteral("deviceName");
inline const QString downloadDir = QStringLiteral("downloadDir");
inline const QString themeMode = QStringLiteral("themeMode");
inline const QString language = QStringLiteral("language");
inline const QString listenPort = QStringLiteral("listenPort");
inline const QString autoAcceptPaired = QStringLiteral("autoAcceptPaired");
inline const QString enableClipboardSync = QStringLiteral("enableClipboardSync");
inline const QString portalUrl = QStringLiteral("portalUrl");
inline const QString autostartEnabled = QStringLiteral("autostartEnabled");
inline const QString bringToFrontOnRequest = QStringLiteral("bringToFrontOnRequest");
inline const QString autoMountUsb = QStringLiteral("autoMountUsb");
inline const QString visiblePairedOnly = QStringLiteral("visiblePairedOnly");
inline const QString hasCompletedOnboarding = QStringLiteral("has_completed_onboarding");
} // namespace settings_keys

// The stored listen port when it is an integer from 1 to 65535; otherwise 53317 (a value out of range is logged).
qint64 readListenPort(const PreferenceStore& prefs);

// Holds the settings record. The first load reads each key on its own: a key that is missing or stored with
// another type takes its default (the store logs the mistyped one) and the others keep their stored values.
// Every setter replaces the record, notifies and writes all twelve keys. A setter that runs before the first
// load loads first, so it never writes defaults over stored values.
class SettingsNotifier final : public QObject {
    Q_OBJECT
public:
    SettingsNotifier(std::shared_ptr<PreferenceStore> prefs, QString hostName, QObject* parent = nullptr);

    const AppSettings& state() const { return _state; }

    // Reads the stored settings once; later calls do nothing.
    void load();

    void setDeviceName(const QString& value);
    void setDownloadDir(const QString& value);
    void setThemeMode(ThemeMode value);
    void setLanguage(const QString& value);
    void setListenPort(qint64 value);
    void setAutoAcceptPaired(bool value);
    void setEnableClipboardSync(bool value);
    void setBringToFrontOnRequest(bool value);
    void setAutoMountUsb(bool value);
    void setVisiblePairedOnly(bool value);

Q_SIGNALS:
    void stateChanged();

private:
    void _change(const AppSettings::Changes& changes);
    void _save();

    std::shared_ptr<PreferenceStore> _prefs;
    QString _hostName;
    AppSettings _state;
};

// Whether the first-run onboarding has been finished or skipped ("has_completed_onboarding").
class OnboardingNotifier final : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)
public:
    OnboardingNotifier(std::shared_ptr<PreferenceStore> prefs, bool seed, QObject* parent = nullptr);

    bool completed() const { return _completed; }
    Q_INVOKABLE void complete() { _persist(true); }
    Q_INVOKABLE void replay() { _persist(false); }

    // The flag as stored; false when missing or mistyped.
    static bool readStored(const PreferenceStore& prefs);

Q_SIGNALS:
    void completedChanged(bool completed);

private:
    void _persist(bool value);

    std::shared_ptr<PreferenceStore> _prefs;
    bool _completed;
};

} // namespace tavelo::shell
