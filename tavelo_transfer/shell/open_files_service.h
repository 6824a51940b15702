#pragma once

#include "channels/method_channel.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QStringList>

namespace tavelo::shell {

// Files and folders that reach the application from outside: launch arguments, and batches that the host
// forwards on "tavelo/open_files" (files opened with the application, also by a second launch). Paths are
// cleaned and kept in the buffer until someone listens to incoming().
class OpenFilesService final : public QObject {
    Q_OBJECT
public:
    static inline const QString kChannel = QStringLiteral("tavelo/open_files");

    explicit OpenFilesService(BinaryMessenger& messenger, QObject* parent = nullptr);

    // Installs the handler of "open", then asks the host for its "pending" paths; the buffer becomes the
    // cleaned launch arguments, then the pending paths, then what was buffered already.
    QCoro::Task<void> start(QStringList arguments);

    const QStringList& buffer() const { return _buffer; }
    // Hands the buffer over (the opened-files host takes it when it starts) and empties it.
    QStringList takeBuffer() { return std::exchange(_buffer, {}); }

    // The cleaning filter, in order: drops empty texts, texts beginning with "-", links of the application's
    // own "tavelotransfer:" scheme (any case), "file://" URIs that do not parse as a local file (others become
    // their decoded path), paths of which nothing exists (following links), and repeats of an accepted path.
    static QStringList pathsIn(const QStringList& items);
    // The text elements of a channel value, in order, when it is a list; otherwise nothing.
    static QStringList strings(const QVariant& value);

Q_SIGNALS:
    // One non-empty batch of cleaned paths, delivered on a later turn of the event loop.
    void incoming(const QStringList& paths);

private:
    void _onOpen(const QVariant& arguments);

    MethodChannel _channel;
    QStringList _buffer;
};

} // namespace tavelo::shell
