#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>

namespace tavelo::bridge {

// The bytes of one pull, on the application's thread, taken by the consumer at its own pace:
//
//     connect(stream, &NativeByteStream::readyRead, [=] {
//         while (stream->hasChunk() && roomFor())
//             use(stream->takeChunk());
//     });
//     connect(stream, &NativeByteStream::closed, [=] { stream->error() ? dropIt() : keepIt(); });
//
// Chunks wait in the stream until takeChunk(); the native side sends at most kUndeliveredBudget bytes that the
// consumer has not taken and then waits, so a slow consumer keeps memory flat. A consumer that stopped taking
// because it had no room takes again when it has (its own signal, such as a socket's bytesWritten), without
// waiting for another readyRead(). The end comes after the last chunk was taken: failed() when the pull ended
// before the end of the file (a consumer must not keep such a file as complete), then closed(). A slot may delete
// the stream; destroying the stream closes its port and the native side stops the pull.
// (Implemented beside the API that decodes the items, tavelo_core_api.cpp.)
class NativeByteStream : public QObject {
    Q_OBJECT
public:
    // The most bytes the native side sends ahead of the consumer.
    static constexpr qint64 kUndeliveredBudget = 8 << 20;

    ~NativeByteStream() override;

    bool hasChunk() const { return !_chunks.empty(); }
    // The bytes waiting to be taken.
    qint64 bytesAvailable() const { return _available; }
    // The next waiting chunk (empty when none waits); makes room for the native side to send as many bytes more.
    QByteArray takeChunk();
    // Whether the end was told (closed() was emitted).
    bool isClosed() const { return _closed; }
    // Why the pull ended early, once that is known.
    const std::optional<QString>& error() const { return _error; }
    // Whether the native side waits for the consumer to take data (the stream holds its budget).
    bool isProducerWaiting() const;

Q_SIGNALS:
    // A chunk arrived and waits to be taken.
    void readyRead();
    void failed(const QString& error);
    void closed();

private:
    friend class TaveloCoreApiImpl;
    NativeByteStream() = default;
    void _onMessage(QByteArray message);
    // The end of the pull arrived (with the reason when it ended early); told once every chunk was taken.
    void _end(const std::optional<QString>& error);
    void _tellEnd();

    struct Chunk {
        QByteArray bytes;
        qint64 messageSize; // what the native side posted for it, given back to the port when it is taken
    };
    std::int64_t _port = 0;
    std::deque<Chunk> _chunks;
    qint64 _available = 0;
    bool _ended = false; // the end arrived
    bool _closed = false; // the end was told
    std::optional<QString> _error;
};

} // namespace tavelo::bridge
