/*
 * Supplies the desktop's dark preference and reduced-motion wish, either as values set by the
 * owner or as values followed over D-Bus. PortalSetting subscribes to the portal's change signal,
 * then reads the current value asynchronously, and reports both through one signal. The portal
 * classes turn those reports into a cached flag and emit changed() only when the flag flips, so
 * readers never wait for the bus.
 */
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
constexpr auto kInterfaceGroup = "org.gnome.desktop.interface";
constexpr auto kAnimationsKey = "enable-animations";

// The portal's Read wraps the value in one variant, older portals in two.
QVariant unwrap(QVariant value)
{
    // Loops rather than unwrapping once, so a value arrives bare whatever the depth of its
    // wrapping; a value that is not a QDBusVariant passes through as it is.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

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

PortalSetting::PortalSetting(const QDBusConnection& connection, QString group, QString key, QObject* parent)
    : QObject(parent)
    , _group(std::move(group))
    , _key(std::move(key))
{
    // Subscribing needs a non-const connection object; the copy refers to the same underlying bus
    // connection.
    QDBusConnection bus = connection;
    if (!bus.isConnected()) {
        qCInfo(lcTaveloUiKit).noquote() << "[theme] no session bus: no portal value for" << _key;
        return;
    }
    // The slot's QDBusVariant argument must be a known meta type before subscribing, or the subscription fails.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing comes before the read, so a change made while the read is under way is not
    // missed.
    const bool subscribed = bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
        QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // A failed subscription does not end the setup: the read below can still deliver the present
    // value, just without later updates.
    if (!subscribed) {
        qCWarning(lcTaveloUiKit).noquote()
            << "[theme] cannot follow the portal's changes of" << _key << ":" << bus.lastError().message();
    }
    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
        QString::fromLatin1(kPortalPath), QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
    read << _group << _key;
    // The call does not block, and its answer comes through the event loop. That leaves the owner
    // time to connect to answered after this constructor returns.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        // The watcher is still emitting finished here, so it must not be deleted directly.
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // A timeout lands here too; nothing is emitted and the owner keeps the value it started
        // with.
        if (reply.isError()) {
            qCInfo(lcTaveloUiKit).noquote()
                << "[theme] portal value" << _key << "unavailable:" << reply.error().message();
            return;
        }
        const QVariant value = unwrap(reply.value().variant());
        if (value.isValid())
            Q_EMIT answered(value);
    });
}

void PortalSetting::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The portal sends SettingChanged for other settings as well, so both group and key must
    // match.
    if (group == _group && key == _key) {
        Q_EMIT answered(unwrap(value.variant()));
    }
}

PortalSystemAppearance::PortalSystemAppearance(const QDBusConnection& connection, QObject* parent)
    : SystemAppearance(parent)
{
    auto* setting = new PortalSetting(
        connection, QString::fromLatin1(kAppearanceGroup), QString::fromLatin1(kColorSchemeKey), this);
    // A value that cannot be read as a number becomes 0 in toUInt, which counts as light.
    connect(setting, &PortalSetting::answered, this,
        [this](const QVariant& value) { apply(isDarkScheme(value.toUInt())); });
}

void PortalSystemAppearance::apply(bool dark)
{
    if (dark != _dark) {
        _dark = dark;
        Q_EMIT changed();
    }
}

FixedSystemMotion::FixedSystemMotion(bool reduced, QObject* parent)
    : SystemMotion(parent)
    , _reduced(reduced)
{
}

void FixedSystemMotion::setReducedMotion(bool reduced)
{
    if (reduced != _reduced) {
        _reduced = reduced;
        Q_EMIT changed();
    }
}

PortalSystemMotion::PortalSystemMotion(const QDBusConnection& connection, QObject* parent)
    : SystemMotion(parent)
{
    auto* setting = new PortalSetting(
        connection, QString::fromLatin1(kInterfaceGroup), QString::fromLatin1(kAnimationsKey), this);
    connect(setting, &PortalSetting::answered, this, [this](const QVariant& value) {
        // Only a real bool is accepted. toBool gives false for values it cannot convert, and the
        // negation below would turn that into reduced motion.
        if (value.metaType().id() != QMetaType::Bool)
            return;
        const bool reduced = !value.toBool();
        if (reduced != _reduced) {
            _reduced = reduced;
            Q_EMIT changed();
        }
    });
}

SystemMotion* makeSystemMotion(QObject* parent)
{
    // The match is exact: "true" or an unset variable leads to the portal.
    if (qEnvironmentVariable("TAVELO_REDUCED_MOTION") == QLatin1String("1"))
        return new FixedSystemMotion(true, parent);
    return new PortalSystemMotion(QDBusConnection::sessionBus(), parent);
}

} // namespace tavelo::kit
