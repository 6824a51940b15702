/*
 * Keeps the user's settings and the onboarding flag in memory and writes them back to the
 * preference store. Each settings setter passes one changed field to _change, which loads if
 * needed, replaces the record, notifies and then saves the whole record. The onboarding flag
 * follows the same order of memory, signal and store, but starts from a seed given by the caller.
 */
#include "app_settings.h"

#include "platform/record_changes.h"
#include "services/records/models.h"
#include "tavelo_app_settings_log.h"

namespace tavelo::shell {

namespace keys = settings_keys;

// Works on a copy, so the original record stays as it was. A new editable setting needs a line
// here as well as a field in Changes, or its setter would have no effect.
AppSettings AppSettings::copyWith(const Changes& c) const
{
    AppSettings s = *this;
    applyChange(s.deviceName, c.deviceName);
    applyChange(s.downloadDir, c.downloadDir);
    applyChange(s.themeMode, c.themeMode);
    applyChange(s.language, c.language);
    applyChange(s.listenPort, c.listenPort);
    applyChange(s.autoAcceptPaired, c.autoAcceptPaired);
    applyChange(s.enableClipboardSync, c.enableClipboardSync);
    applyChange(s.bringToFrontOnRequest, c.bringToFrontOnRequest);
    applyChange(s.autoMountUsb, c.autoMountUsb);
    applyChange(s.visiblePairedOnly, c.visiblePairedOnly);
    return s;
}

qint64 readListenPort(const PreferenceStore& prefs)
{
    const auto port = prefs.getInt(keys::listenPort);
    if (!port)
        return lan::kDefaultTransferPort;
    // The limits themselves are valid: 1 and 65535 pass, while 0 and 65536 give the default.
    if (*port < 1 || *port > 65535) {
        qCWarning(lcTaveloAppSettings) << "preference listenPort" << *port << "is outside 1..65535 - using"
                                       << lan::kDefaultTransferPort;
        return lan::kDefaultTransferPort;
    }
    return *port;
}

SettingsNotifier::SettingsNotifier(std::shared_ptr<PreferenceStore> prefs, QString hostName, QObject* parent)
    : QObject(parent)
    , _prefs(std::move(prefs))
    , _hostName(std::move(hostName))
{
}

void SettingsNotifier::load()
{
    if (_state.isLoaded)
        return;
    const PreferenceStore& p = *_prefs;
    // A default-constructed record supplies the fallbacks, so most defaults are written once, in
    // the struct.
    const AppSettings d;
    AppSettings s;
    // A stored empty name stays empty; only a missing (or mistyped) one becomes the host name.
    s.deviceName = p.getString(keys::deviceName).value_or(_hostName);
    s.downloadDir = p.getString(keys::downloadDir).value_or(d.downloadDir);
    s.themeMode = readThemeMode(p);
    s.language = p.getString(keys::language).value_or(d.language);
    s.listenPort = readListenPort(p);
    s.autoAcceptPaired = p.getBool(keys::autoAcceptPaired).value_or(d.autoAcceptPaired);
    s.enableClipboardSync = p.getBool(keys::enableClipboardSync).value_or(d.enableClipboardSync);
    // This field and autostartEnabled have no setter, yet they must be read here: _save writes the
    // full record and would otherwise replace the stored values with defaults.
    s.portalUrl = p.getString(keys::portalUrl).value_or(d.portalUrl);
    s.autostartEnabled = p.getBool(keys::autostartEnabled).value_or(d.autostartEnabled);
    s.bringToFrontOnRequest = p.getBool(keys::bringToFrontOnRequest).value_or(d.bringToFrontOnRequest);
    s.autoMountUsb = p.getBool(keys::autoMountUsb).value_or(d.autoMountUsb);
    s.visiblePairedOnly = p.getBool(keys::visiblePairedOnly).value_or(d.visiblePairedOnly);
    s.isLoaded = true;
    // The record is swapped in complete and already marked as loaded, so a slot on stateChanged
    // sees no half-read settings and may call load again without effect.
    _state = std::move(s);
    Q_EMIT stateChanged();
}

void SettingsNotifier::_change(const AppSettings::Changes& changes)
{
    // Without this, a setter called early would save defaults over the stored values. On that
    // first call stateChanged fires twice, once for the load and once for the change.
    load();
    _state = _state.copyWith(changes);
    Q_EMIT stateChanged();
    // _save reads _state, not changes, so a further change made by a slot during the signal is
    // part of what gets written. Setting an equal value still notifies and writes.
    _save();
}

void SettingsNotifier::_save()
{
    PreferenceStore& p = *_prefs;
    // If no name was stored, this writes the host name that load filled in, so later starts read
    // it as a stored name and no longer follow the host name.
    p.setString(keys::deviceName, _state.deviceName);
    p.setString(keys::downloadDir, _state.downloadDir);
    p.setInt(keys::themeMode, static_cast<int>(_state.themeMode));
    p.setString(keys::language, _state.language);
    p.setInt(keys::listenPort, _state.listenPort);
    p.setBool(keys::autoAcceptPaired, _state.autoAcceptPaired);
    p.setBool(keys::enableClipboardSync, _state.enableClipboardSync);
    p.setString(keys::portalUrl, _state.portalUrl);
    p.setBool(keys::autostartEnabled, _state.autostartEnabled);
    p.setBool(keys::bringToFrontOnRequest, _state.bringToFrontOnRequest);
    p.setBool(keys::autoMountUsb, _state.autoMountUsb);
    p.setBool(keys::visiblePairedOnly, _state.visiblePairedOnly);
    p.sync();
}

void SettingsNotifier::setDeviceName(const QString& value)
{
    // The designated initializer leaves the other optionals empty, and empty means unchanged in
    // copyWith. The setters below work the same way.
    _change({.deviceName = value});
}
void SettingsNotifier::setDownloadDir(const QString& value)
{
    _change({.downloadDir = value});
}
void SettingsNotifier::setThemeMode(ThemeMode value)
{
    _change({.themeMode = value});
}
void SettingsNotifier::setLanguage(const QString& value)
{
    _change({.language = value});
}
void SettingsNotifier::setListenPort(qint64 value)
{
    _change({.listenPort = value});
}
void SettingsNotifier::setAutoAcceptPaired(bool value)
{
    _change({.autoAcceptPaired = value});
}
void SettingsNotifier::setEnableClipboardSync(bool value)
{
    _change({.enableClipboardSync = value});
}
void SettingsNotifier::setBringToFrontOnRequest(bool value)
{
    _change({.bringToFrontOnRequest = value});
}
void SettingsNotifier::setAutoMountUsb(bool value)
{
    _change({.autoMountUsb = value});
}
void SettingsNotifier::setVisiblePairedOnly(bool value)
{
    _change({.visiblePairedOnly = value});
}

// The flag comes from seed and the store is not read here; a caller that wants the stored state
// can get it from readStored first.
OnboardingNotifier::OnboardingNotifier(std::shared_ptr<PreferenceStore> prefs, bool seed, QObject* parent)
    : QObject(parent)
    , _prefs(std::move(prefs))
    , _completed(seed)
{
}

bool OnboardingNotifier::readStored(const PreferenceStore& prefs)
{
    return prefs.getBool(settings_keys::hasCompletedOnboarding).value_or(false);
}

void OnboardingNotifier::_persist(bool value)
{
    // The member is set before the signal so that a slot reading completed() gets the new value.
    // The signal fires even if the value is the same as before, and the store is written after the
    // slots have run.
    _completed = value;
    Q_EMIT completedChanged(value);
    _prefs->setBool(settings_keys::hasCompletedOnboarding, value);
    _prefs->sync();
}

} // namespace tavelo::shell
