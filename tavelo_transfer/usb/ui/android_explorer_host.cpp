#include "android_explorer_host.h"

#include "tavelo_usb_ui_log.h"

#include "app_localizations.h"
#include "notifications/app_notification.h"
#include "usb/application/android_explorer_providers.h"

namespace tavelo::usb {

AndroidExplorerHostController::AndroidExplorerHostController(QObject* parent)
    : AndroidExplorerHostController(AndroidExplorerProviders::installed(), parent)
{
}

AndroidExplorerHostController::AndroidExplorerHostController(AndroidExplorerProviders* providers, QObject* parent)
    : QObject(parent)
    , _providers(providers)
    , _texts(l10n::lookupAppLocalizations(QStringLiteral("en")))
{
    if (!_providers)
        return;
    _providers->setExplorerHosted(true);
    connect(
        _providers, &AndroidExplorerProviders::explorerRequested, this, &AndroidExplorerHostController::openRequested);
    connect(&_providers->usb(), &UsbProviders::adbDevicesChanged, this, &AndroidExplorerHostController::_onPoll);
}

AndroidExplorerHostController::~AndroidExplorerHostController()
{
    if (_providers)
        _providers->setExplorerHosted(false);
}

QString AndroidExplorerHostController::language() const
{
    return _texts->localeName();
}

void AndroidExplorerHostController::setLanguage(const QString& setting)
{
    const QString language = l10n::resolveLanguageSetting(setting);
    if (language == _texts->localeName())
        return;
    _texts = l10n::lookupAppLocalizations(language);
    Q_EMIT languageChanged();
}

void AndroidExplorerHostController::pageOpened(const QString& serial, const QString& name)
{
    _open.insert(serial, name);
}

void AndroidExplorerHostController::pageClosed(const QString& serial)
{
    _open.remove(serial);
}

void AndroidExplorerHostController::_onPoll()
{
    if (!_providers || _open.isEmpty())
        return;
    const std::optional<AdbDeviceList> poll = _providers->usb().adbDevicesProvider();
    if (!poll)
        return;
    const QHash<QString, QString> open = _open;
    for (auto it = open.begin(); it != open.end(); ++it) {
        if (poll->availabilityOf(it.key()) != AdbAvailability::deviceNotFound)
            continue;
        qCInfo(lcTaveloUsbUi) << "[usb] a phone left the cable: its explorer page closes";
        _open.remove(it.key());
        kit::AppNotification::info(_texts->usbExplorerPhoneGone(it.value()));
        Q_EMIT phoneGone(it.key());
    }
}

} // namespace tavelo::usb
