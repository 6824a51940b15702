/*
 * Holds the paths of each batch until the App first asks for them, then sends later batches
 * straight over the channel. The "pending" handler makes that switch, and nothing here turns it
 * back. splitOpenedItems() keeps no state and sorts raw launch items into paths and links.
 */
#include "open_files.h"

#include "tavelo_host_log.h"

#include <QRegularExpression>
#include <QUrl>

namespace tavelo::host {

OpenFiles::~OpenFiles()
{
    if (_channel)
        _channel->setMethodCallHandler({});
}

void OpenFiles::attach(BinaryMessenger& messenger)
{
    if (_channel)
        _channel->setMethodCallHandler({});
    _channel.emplace(messenger, kChannel);
    _channel->setMethodCallHandler([this](const MethodCall& call, const MethodChannel::Reply& reply) {
        if (call.method != QLatin1String("pending")) {
            reply(MethodResult::notImplemented());
            return;
        }
        _appListening = true;
        // The exchange leaves the queue empty, so a second "pending" gets an empty list and no
        // path is handed over twice.
        reply(MethodResult::success(std::exchange(_pending, {})));
    });
}

void OpenFiles::receive(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (_appListening && _channel) {
        _channel->invokeMethod(QStringLiteral("open"), paths);
        return;
    }
    _pending += paths;
}

OpenedItems splitOpenedItems(const QStringList& items)
{
    // Two or more characters must precede the colon: "C:/x" stays a path, "ab:x" is a link.
    static const QRegularExpression kScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    OpenedItems out;
    for (const QString& item : items) {
        if (item.startsWith(QStringLiteral("file:"))) {
            const QUrl url(item);
            // A "file:" item that does not parse as a local file URL lands in neither list.
            if (url.isLocalFile())
                out.paths.append(url.toLocalFile());
            continue;
        }
        if (kScheme.match(item).hasMatch())
            out.links.append(item);
        else
            out.paths.append(item);
    }
    return out;
}

} // namespace tavelo::host
