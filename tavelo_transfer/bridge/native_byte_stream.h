#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace tavelo::bridge {

// The chunks of one pull (implemented beside the API that decodes them, tavelo_core_api.cpp), delivered on the application's thread: any number of chunk(), then, when the pull ended
// early, failed(), and last closed(). Destroying the stream closes its port; the native side then stops the pull.
class NativeByteStream : public QObject {
    Q_OBJECT
public:
    ~NativeByteStream() override;
    bool isClosed() const { return _closed; }

Q_SIGNALS:
    void chunk(const QByteArray& bytes);
    void failed(const QString& error);
    void closed();

private:
    friend class TaveloCoreApiImpl;
    NativeByteStream() = default;
    void _onMessage(const QByteArray& message);
    void _end(const std::optional<QString>& error);

    std::int64_t _port = 0;
    bool _closed = false;
};

}  // namespace tavelo::bridge
