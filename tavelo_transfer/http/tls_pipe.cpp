#include "tls_pipe.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslSocket>
#include <QThread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>

namespace tavelo::http {

namespace {

// Threads that carry the sockets of pipes, handed out in turn; they live until the application object goes.
constexpr int kSocketThreads = 4;
// Decrypted bytes handed to the event loop in one block at most.
constexpr qint64 kHandBlockBytes = 1 << 20;
// What the socket reads and decrypts at a time while bytes flow: blocks this small stay in the processor's caches
// from the system's buffers to the event loop, and the socket's buffers are reused instead of growing.
constexpr qint64 kReadBufferWhileFlowing = 256 << 10;

QThread* socketThreads[kSocketThreads] = {};

// Stops the socket threads while the application object goes, before Qt's TLS back end does: a pipe that ended
// last (its socket's close queued to its thread) must not reach the back end after that.
void stopSocketThreads()
{
    for (QThread*& thread : socketThreads) {
        if (!thread)
            continue;
        thread->quit();
        thread->wait();
        thread = nullptr;
    }
}

// Keeps the system from holding more than a little unsent: sent bytes then go out from this side's write, on the
// socket's thread. With megabytes held unsent, a reader on this machine pays for them: every acknowledgement it sends
// makes the system send the next bytes on its own processor, and bytes wait long enough there to leave the caches
// (curl spent a third more processor time per GiB on a download than from a server that writes as it goes).
void limitUnsentBytes(QSslSocket& socket)
{
    const int limit = TlsPipe::kMaxUnsentBytes;
    ::setsockopt(int(socket.socketDescriptor()), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &limit, sizeof limit);
}

QThread* nextSocketThread()
{
    static int next = 0;
    QThread*& thread = socketThreads[next];
    next = (next + 1) % kSocketThreads;
    if (!thread) {
        if (std::all_of(std::begin(socketThreads), std::end(socketThreads), [](QThread* t) { return !t; }))
            qAddPostRoutine(stopSocketThreads);
        thread = new QThread;
        thread->setObjectName(QStringLiteral("tavelo-tls"));
        thread->start();
    }
    return thread;
}

} // namespace

// What both sides of a pipe count: received bytes on their way to the event loop, and whether the socket waits for
// them to be delivered.
struct TlsPipeShared {
    std::atomic<qint64> undelivered{0};
    std::atomic<bool> waiting{false};
};

// The half of a pipe on the socket's thread: it owns the socket and talks to the pipe through queued signals only.
class TlsPipeWorker : public QObject {
    Q_OBJECT
public:
    TlsPipeWorker(QSslSocket* socket, std::shared_ptr<TlsPipeShared> shared)
        : _socket(socket)
        , _shared(std::move(shared))
    {
        socket->setParent(this);
        connect(socket, &QIODevice::readyRead, this, &TlsPipeWorker::_onReadyRead);
        connect(socket, &QIODevice::bytesWritten, this, &TlsPipeWorker::_reportProgress);
        connect(socket, &QSslSocket::encryptedBytesWritten, this, &TlsPipeWorker::_reportProgress);
        connect(socket, &QAbstractSocket::disconnected, this, [this] { _end(QString()); });
        connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // The peer ending the stream shows up as an error first; it is the end of the stream all the same.
            _end(error == QAbstractSocket::RemoteHostClosedError ? QString() : _socket->errorString());
        });
    }

    // Bytes the socket took while it still lived on the event loop's thread go out first.
    void start()
    {
        limitUnsentBytes(*_socket);
        readSome();
        if (_socket->state() != QAbstractSocket::ConnectedState)
            _end(QString());
    }

    void write(const QByteArray& bytes)
    {
        if (_ended)
            return;
        _accepted += bytes.size();
        _socket->write(bytes);
        _reportProgress();
    }

    // Hands what the socket decrypted to the event loop while it is not paused and has not fallen behind.
    void readSome()
    {
        while (!_ended && !_paused && _socket->bytesAvailable() > 0) {
            if (_shared->undelivered.load() >= TlsPipe::kMaxUndeliveredBytes) {
                // Announce the wait before looking again: either this look sees the event loop's delivery, or the
                // event loop sees the announcement and wakes this side.
                _shared->waiting.store(true);
                if (_shared->undelivered.load() >= TlsPipe::kMaxUndeliveredBytes || !_shared->waiting.exchange(false)) {
                    _socket->setReadBufferSize(TlsPipe::kReadBufferWhileWaiting);
                    return;
                }
            }
            _hand(_takeDecrypted());
        }
        if (!_paused)
            _socket->setReadBufferSize(kReadBufferWhileFlowing);
    }

    void pause(qint64 limit)
    {
        _paused = true;
        _socket->setReadBufferSize(limit);
    }

    void resume()
    {
        _paused = false;
        readSome();
    }

    void disconnectFromHost() { _socket->disconnectFromHost(); }

    void abortAndDelete()
    {
        _ended = true;
        _socket->disconnect(this);
        _socket->abort();
        deleteLater();
    }

    void abort() { _socket->abort(); }

Q_SIGNALS:
    void received(const QByteArray& bytes);
    void progressed(qint64 accepted, qint64 held);
    void closed(const QString& error);

private:
    // The socket announces every few KiB it decrypts, many times within one read from the system. Handing each of
    // those to the event loop would cost a wake-up apiece, so small amounts are handed once the socket's current
    // turn is over (or as soon as a flowing read's worth is there).
    void _onReadyRead()
    {
        if (_ended || _paused)
            return;
        if (_socket->bytesAvailable() >= kReadBufferWhileFlowing) {
            readSome();
            return;
        }
        if (_readQueued)
            return;
        _readQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _readQueued = false;
                readSome();
            },
            Qt::QueuedConnection);
    }

    // What the socket has decrypted, in one block of exactly its size (readAll() would grow its block and copy it
    // again). Asking for a byte more once everything is taken lets the socket see its buffer empty, which is what
    // makes it decrypt what waits in the system's buffers.
    QByteArray _takeDecrypted()
    {
        const qint64 available = _socket->bytesAvailable();
        const qint64 take = std::min(available, kHandBlockBytes);
        QByteArray block(qsizetype(take + (take == available ? 1 : 0)), Qt::Uninitialized);
        const qint64 got = _socket->read(block.data(), block.size());
        block.resize(qsizetype(std::max<qint64>(got, 0)));
        return block;
    }

    void _hand(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return;
        _shared->undelivered.fetch_add(bytes.size());
        Q_EMIT received(bytes);
    }

    // What the socket holds, plain and encrypted, against what it was given.
    void _reportProgress()
    {
        if (_ended)
            return;
        const qint64 held = _socket->bytesToWrite() + _socket->encryptedBytesToWrite();
        if (_accepted == _reportedAccepted && held == _reportedHeld)
            return;
        _reportedAccepted = _accepted;
        _reportedHeld = held;
        Q_EMIT progressed(_accepted, held);
    }

    // Everything received before the end is delivered first, paused or not.
    void _end(const QString& error)
    {
        if (_ended)
            return;
        _ended = true;
        _hand(_socket->readAll());
        Q_EMIT closed(error);
    }

    QSslSocket* _socket;
    std::shared_ptr<TlsPipeShared> _shared;
    qint64 _accepted = 0;
    qint64 _reportedAccepted = 0;
    qint64 _reportedHeld = 0;
    bool _paused = false;
    bool _ended = false;
    bool _readQueued = false;
};

TlsPipe::TlsPipe(QSslSocket* socket, QObject* parent)
    : QObject(parent)
    , _shared(std::make_shared<TlsPipeShared>())
{
    _worker = new TlsPipeWorker(socket, _shared);
    connect(_worker, &TlsPipeWorker::received, this, &TlsPipe::_onReceived, Qt::QueuedConnection);
    connect(_worker, &TlsPipeWorker::progressed, this, &TlsPipe::_onProgress, Qt::QueuedConnection);
    connect(_worker, &TlsPipeWorker::closed, this, &TlsPipe::_onClosed, Qt::QueuedConnection);
    _worker->moveToThread(nextSocketThread());
    QMetaObject::invokeMethod(_worker, &TlsPipeWorker::start, Qt::QueuedConnection);
}

TlsPipe::~TlsPipe()
{
    // Signals of the worker still on their way are dropped with this object.
    QMetaObject::invokeMethod(_worker, &TlsPipeWorker::abortAndDelete, Qt::QueuedConnection);
}

void TlsPipe::write(const QByteArray& bytes)
{
    if (_closed || bytes.isEmpty())
        return;
    _written += bytes.size();
    QMetaObject::invokeMethod(
        _worker, [worker = _worker, bytes] { worker->write(bytes); }, Qt::QueuedConnection);
}

void TlsPipe::pauseReading(qint64 limit)
{
    QMetaObject::invokeMethod(
        _worker, [worker = _worker, limit] { worker->pause(limit); }, Qt::QueuedConnection);
}

void TlsPipe::resumeReading()
{
    QMetaObject::invokeMethod(_worker, &TlsPipeWorker::resume, Qt::QueuedConnection);
}

void TlsPipe::disconnectFromHost()
{
    QMetaObject::invokeMethod(_worker, &TlsPipeWorker::disconnectFromHost, Qt::QueuedConnection);
}

void TlsPipe::abort()
{
    QMetaObject::invokeMethod(_worker, &TlsPipeWorker::abort, Qt::QueuedConnection);
}

void TlsPipe::_onReceived(const QByteArray& bytes)
{
    // Counted as delivered first, so that a socket that waits is woken while these bytes are handled.
    if (_shared->undelivered.fetch_sub(bytes.size()) - bytes.size() < kMaxUndeliveredBytes
        && _shared->waiting.exchange(false))
        QMetaObject::invokeMethod(_worker, &TlsPipeWorker::readSome, Qt::QueuedConnection);
    Q_EMIT received(bytes);
}

void TlsPipe::_onProgress(qint64 accepted, qint64 held)
{
    _accepted = accepted;
    _held = held;
    Q_EMIT progressed();
}

void TlsPipe::_onClosed(const QString& error)
{
    if (_closed)
        return;
    _closed = true;
    Q_EMIT closed(error);
}

} // namespace tavelo::http

#include "tls_pipe.moc"
