/*
 * Collects paths from the launch arguments, the host's "pending" answer and later "open" calls,
 * and filters them all through pathsIn. While nothing is connected to incoming(), batches gather
 * in _buffer, which a new listener has to fetch itself with takeBuffer(); later ones are emitted.
 */
#include "open_files_service.h"

#include "tavelo_shell_log.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QSet>
#include <QUrl>

namespace tavelo::shell {

OpenFilesService::OpenFilesService(BinaryMessenger& messenger, QObject* parent)
    : QObject(parent)
    , _channel(messenger, kChannel)
{
}

QStringList OpenFilesService::pathsIn(const QStringList& items)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& item : items) {
        if (item.isEmpty() || item.startsWith(u'-') || item.toLower().startsWith(QStringLiteral("tavelotransfer:")))
            continue;
        QString path = item;
        if (item.startsWith(QStringLiteral("file://"))) {
            const QUrl url(item, QUrl::StrictMode);
            if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
                continue;
            path = url.toLocalFile();
            if (path.isEmpty())
                continue;
        }
        if (!QFileInfo::exists(path) || seen.contains(path))
            continue;
        seen.insert(path);
        out.append(path);
    }
    return out;
}

QStringList OpenFilesService::strings(const QVariant& value)
{
    QStringList out;
    // The type must match exactly: a QStringList yields nothing either.
    if (value.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant& v : value.toList())
        if (v.typeId() == QMetaType::QString)
            out.append(v.toString());
    return out;
}

QCoro::Task<void> OpenFilesService::start(QStringList arguments)
{
    // Installed before the question below, so an "open" that arrives during the wait is handled
    // too.
    _channel.setMethodCallHandler([this](const MethodCall& call, const MethodChannel::Reply& reply) {
        if (call.method == QLatin1String("open"))
            _onOpen(call.arguments);
        reply(MethodResult::success());
    });

    QStringList pending;
    const MethodResult result = co_await _channel.call(QStringLiteral("pending"));
    // Without a successful answer the list stays empty and the launch arguments still count.
    if (result.isSuccess())
        pending = strings(result.value);
    else if (result.isError())
        qCDebug(lcTaveloShell).noquote() << "[OpenFiles] pending:" << result.errorCode + u' ' + result.errorMessage;

    // The buffer is read after the wait, so batches stored meanwhile are included. Filtering the
    // joined list also removes repeats between the three sources, keeping the first.
    _buffer = pathsIn(arguments + pending + _buffer);
    if (!_buffer.isEmpty())
        qCInfo(lcTaveloShell).noquote() << "[OpenFiles] received:" << _buffer.join(QStringLiteral(", "));
}

void OpenFilesService::_onOpen(const QVariant& arguments)
{
    const QStringList paths = pathsIn(strings(arguments));
    if (paths.isEmpty())
        return;
    qCInfo(lcTaveloShell).noquote() << "[OpenFiles] received:" << paths.join(QStringLiteral(", "));
    if (isSignalConnected(QMetaMethod::fromSignal(&OpenFilesService::incoming))) {
        // Emitting on a later turn lets the handler reply to the host before listeners run.
        QMetaObject::invokeMethod(
            this, [this, paths] { Q_EMIT incoming(paths); }, Qt::QueuedConnection);
        return;
    }
    // Nobody listens yet: keep them, dropping paths that vanished meanwhile and repeats across batches.
    _buffer = pathsIn(_buffer + paths);
}

} // namespace tavelo::shell
