/*
 * Asks the desktop portal over D-Bus for files or a folder and turns its two-part answer into
 * local paths. A pick subscribes to a request path worked out in advance, sends OpenFile, awaits
 * the method reply and then the Response signal, which may already have come by that time. No
 * value means the portal could not be asked; an empty list means the dialog gave no local path.
 */
#include "features/sharing/file_picker.h"

#include "tavelo_sharing_state_log.h"

#include <qcoro/qcorosignal.h>

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QObject>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace tavelo::sharing {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// Receives the portal's Response on a request path and hands it on as a Qt signal.
class ResponseCatcher : public QObject {
    Q_OBJECT
public:
    // Empty until a Response came. It is set before answered() goes out, so whoever that signal
    // wakes can read it.
    std::optional<uint> code;
    QVariantMap results;
public Q_SLOTS:
    void onResponse(uint response, const QVariantMap& values)
    {
        // The first Response wins; a repeat neither overwrites the results nor signals again.
        if (code)
            return;
        code = response;
        results = values;
        Q_EMIT answered();
    }
Q_SIGNALS:
    void answered();
};

// The slot by its normalised signature, as the bus matches it.
// clang-format off
const char* const kResponseSlot = SLOT(onResponse(uint,QVariantMap));
// clang-format on

// Our unique bus name as the portal writes it in request paths (":1.42" -> "1_42").
QString senderPart(const QDBusConnection& bus)
{
    QString name = bus.baseService();
    if (name.startsWith(u':'))
        name.remove(0, 1);
    return name.replace(u'.', u'_');
}

} // namespace

PortalFilePicker::PortalFilePicker(QDBusConnection bus, std::chrono::milliseconds callTimeout)
    : _bus(std::move(bus))
    , _callTimeout(callTimeout)
{
}

QCoro::Task<std::optional<QStringList>> PortalFilePicker::pick(PickRequest request)
{
    if (!_bus.isConnected())
        co_return std::nullopt;
    // Letters and decimal digits only, as an object path element allows. With the bus name ":1.42"
    // and the number 7 the request path ends in "/request/1_42/tavelo7".
    const QString token = QStringLiteral("tavelo%1").arg(QRandomGenerator::global()->generate());
    const QString requestPath = kPath + QStringLiteral("/request/") + senderPart(_bus) + u'/' + token;
    auto catcher = std::make_unique<ResponseCatcher>();
    _bus.connect(kService, requestPath, kRequest, QStringLiteral("Response"), catcher.get(), kResponseSlot);

    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("modal"), true},
        {QStringLiteral("multiple"), request.multiple}, {QStringLiteral("directory"), request.folder}};
    // A byte array travels as D-Bus bytes, not as a string. The NUL is appended by hand because
    // the terminator QByteArray keeps for itself is not part of its size.
    if (!request.startFolder.isEmpty())
        options.insert(QStringLiteral("current_folder"), QByteArray(QFile::encodeName(request.startFolder) + '\0'));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("OpenFile"));
    // The empty first argument is the parent window identifier: the dialog is tied to no window.
    call << QString() << request.title << options;
    QDBusPendingCallWatcher watcher(_bus.asyncCall(call, int(_callTimeout.count())));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    // Takes the same arguments as the connect above, since Qt finds the subscription by them. Both
    // exits after the call run it while the catcher still exists.
    const auto disconnect = [&] {
        _bus.disconnect(kService, requestPath, kRequest, QStringLiteral("Response"), catcher.get(), kResponseSlot);
    };
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCDebug(lcTaveloSharing).noquote() << "file chooser portal not available:" << reply.errorMessage();
        disconnect();
        co_return std::nullopt;
    }
    // The Response can arrive while the method reply is still awaited. answered() has then already
    // fired, and waiting for it here would never end.
    if (!catcher->code)
        co_await qCoro(catcher.get(), &ResponseCatcher::answered);
    disconnect();
    QStringList paths;
    // The code is set on both ways here: found above, or stored just before answered().
    if (*catcher->code != 0) // 1: cancelled by the user, 2: ended otherwise
        co_return paths;
    for (const QString& uri : catcher->results.value(QStringLiteral("uris")).toStringList()) {
        const QUrl url(uri);
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    co_return paths;
}

} // namespace tavelo::sharing

#include "file_picker.moc"
