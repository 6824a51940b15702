#include "theme/system_appearance.h"

#include "tavelo_ui_kit_log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace tavelo::kit {

namespace {

constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";
constexpr auto kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr auto kAppearanceGroup = "org.freedesktop.appearance";
constexpr auto kColorSchemeKey = "color-scheme";
constexpr int kReadTimeoutMs = 2000;

// The portal's Read wraps the value in one variant, older portals in two.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

FixedSystemAppearance::FixedSystemAppearance(bool dark, QObject* parent)
    : SystemAppearance(parent)
    , _dark(dark)
{
}

void FixedSystemAppearance::setPrefersDark(bool dark)
{
    if (dark != _dark) {
        _dark = dark;
        Q_EMIT changed();
    }
}

PortalSystemAppearance::PortalSystemAppearance(const QDBusConnection& connection, QObject* parent)
    : SystemAppearance(parent)
{
    QDBusConnection bus = connection;
    if (!bus.isConnected()) {
        qCInfo(lcTaveloUiKit) << "[theme] no session bus: the system appearance reads as light";
        return;
    }
    // The slot's QDBusVariant argument must be a known meta type before subscribing, or the subscription fails.
    qRegisterMetaType<QDBusVariant>();
    const bool subscribed = bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    if (!subscribed) {
        qCWarning(lcTaveloUiKit) << "[theme] cannot follow the appearance portal's changes:" << bus.lastError().message();
    }
    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
                                                       QString::fromLatin1(kPortalPath),
                                                       QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
    read << QString::fromLatin1(kAppearanceGroup) << QString::fromLatin1(kColorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            qCInfo(lcTaveloUiKit) << "[theme] appearance portal unavailable:" << reply.error().message();
            return;
        }
        apply(isDarkScheme(unwrap(reply.value().variant()).toUInt()));
    });
}

void PortalSystemAppearance::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group == QLatin1String(kAppearanceGroup) && key == QLatin1String(kColorSchemeKey)) {
        apply(isDarkScheme(unwrap(value.variant()).toUInt()));
    }
}

void PortalSystemAppearance::apply(bool dark)
{
    if (dark != _dark) {
        _dark = dark;
        Q_EMIT changed();
    }
}

}  // namespace tavelo::kit
