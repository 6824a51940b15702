/*
 * Connects the settings page in QML to the application's services. Actions look up the installed
 * Providers at each call and, where a needed part is missing, return false or do nothing. Parsing
 * and formatting go to the free functions of the settings rules, often named like the method that
 * calls them, hence the settings:: in front. The page itself keeps just the selected section and
 * the clock form.
 */
#include "settings_page.h"

#include "app_localizations.h"
#include "features/device_ring/device_ring_notifier.h"
#include "notifications/app_notification.h"
#include "platform/system_clipboard.h"
#include "services/transfer_service.h"
#include "settings_rules.h"
#include "shell/format_utils.h"
#include "shell/providers.h"
#include "shell/qml_app_settings.h"
#include "shell/visibility_window.h"
#include "tavelo_settings_log.h"

#include <QPointer>

namespace tavelo::settings {

namespace {

// One clipboard shared by the whole process, empty until setClipboard() or the first copy fills
// it.
std::shared_ptr<SystemClipboard>& clipboardSlot()
{
    static std::shared_ptr<SystemClipboard> clipboard;
    return clipboard;
}

lan::TransferService* serviceOf(const shell::Providers* providers)
{
    return providers ? providers->service() : nullptr;
}

shell::QmlAppSettings* settingsOf(const shell::Providers* providers)
{
    return providers ? providers->settings() : nullptr;
}

} // namespace

// The clock form is read once here, so a later change of the system's setting does not reach this
// object.
SettingsPage::SettingsPage(QObject* parent)
    : QObject(parent)
    , _uses24Hour(localeUses24Hour(systemTimeLocale()))
{
}

SettingsPage::~SettingsPage() = default;

void SettingsPage::setSection(int section)
{
    // The value is mapped through sectionAt() before it is compared and stored, so the signal is
    // emitted only when the resulting section differs.
    const int position = static_cast<int>(sectionAt(section));
    if (position == _section)
        return;
    _section = position;
    Q_EMIT sectionChanged();
}

int SettingsPage::sectionCount() const
{
    return kSectionCount;
}

int SettingsPage::maxDeviceNameLength() const
{
    return kMaxDeviceNameLength;
}

QString SettingsPage::labelKey(int section) const
{
    return labelKeyOf(sectionAt(section));
}

bool SettingsPage::commitDeviceName(const QString& text) const
{
    const auto* providers = shell::Providers::installed();
    auto* qmlSettings = settingsOf(providers);
    auto* service = serviceOf(providers);
    if (!qmlSettings || !service)
        return false;
    // The registry can be used without a check of its own here: a service that is not null came
    // from a registry that is not null.
    return settings::commitDeviceName(text, qmlSettings->notifier(), *service, providers->ring());
}

QString SettingsPage::digitsOnly(const QString& text) const
{
    return settings::digitsOnly(text);
}

bool SettingsPage::commitListenPort(const QString& text) const
{
    const auto port = parseListenPort(text);
    auto* qmlSettings = settingsOf(shell::Providers::installed());
    if (!port || !qmlSettings)
        return false;
    qmlSettings->setListenPort(*port);
    return true;
}

int SettingsPage::visibleTo(bool windowOpen, bool visiblePairedOnly) const
{
    return static_cast<int>(visibleToChoice(windowOpen, visiblePairedOnly));
}

bool SettingsPage::chooseVisibleTo(int choice) const
{
    const auto* providers = shell::Providers::installed();
    auto* qmlSettings = settingsOf(providers);
    auto* window = providers ? providers->everyoneWindow() : nullptr;
    // The range is checked before the cast. It takes everyoneForNow as the highest choice, so a
    // value added after it would be refused until this line is changed.
    if (!qmlSettings || !window || choice < 0 || choice > static_cast<int>(shell::VisibleTo::everyoneForNow))
        return false;
    return settings::chooseVisibleTo(*window, qmlSettings->visiblePairedOnly(), static_cast<shell::VisibleTo>(choice));
}

QString SettingsPage::timeOfDay(const QDateTime& instant) const
{
    // The instant is turned into local time first: 22:30 UTC shows as 00:30 where the local offset
    // is two hours ahead.
    return settings::timeOfDay(instant.toLocalTime(), format::installedTexts().localeName(), _uses24Hour);
}

QString SettingsPage::fingerprintDisplay(const QString& held) const
{
    return settings::fingerprintDisplay(held);
}

void SettingsPage::copyFingerprint(const QString& held) const
{
    // Taken by reference, so the desktop clipboard made below stays in the slot for later copies.
    auto& clipboard = clipboardSlot();
    if (!clipboard)
        clipboard = desktopClipboard();
    settings::copyFingerprint(held, *clipboard);
    kit::AppNotification::success(format::installedTexts().settingsFingerprintCopied());
}

QString SettingsPage::osLabel(const QString& os) const
{
    return pairedOsLabel(os);
}

void SettingsPage::removePairedDevice(const QString& deviceId)
{
    (void)_remove(deviceId);
}

// The id is passed by value because the coroutine outlives the call that started it; a reference
// to the caller's string could dangle after the co_await.
QCoro::Task<void> SettingsPage::_remove(QString deviceId)
{
    const auto* providers = shell::Providers::installed();
    auto* service = serviceOf(providers);
    if (!service)
        co_return;
    // Fetched before the wait and held weakly: the provider may be destroyed while the removal
    // runs, and then there is no list to refresh.
    QPointer<shell::PairedDevicesProvider> list(providers->pairedDevices());
    try {
        co_await service->removePairedDevice(deviceId);
    } catch (const std::exception& e) {
        // The exception ends here, as removePairedDevice() drops the task and nobody awaits it;
        // the list is not fetched again.
        qCWarning(lcTaveloSettings).noquote() << "[Settings] removing a paired device failed:" << e.what();
        co_return;
    }
    if (list)
        list->invalidate();
}

void SettingsPage::setClipboard(std::shared_ptr<SystemClipboard> clipboard)
{
    // Passing null empties the slot, and the next copy goes to the desktop clipboard again.
    clipboardSlot() = std::move(clipboard);
}

} // namespace tavelo::settings
