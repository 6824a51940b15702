#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace tavelo::lan {

// A SHA-256 that is fed piece by piece and can be handed on: a resume check starts it over the bytes
// already on disk and the receiver goes on feeding the same digest.
class RunningSha256 {
public:
    // Throws std::runtime_error when OpenSSL cannot set up the digest.
    RunningSha256();
    ~RunningSha256();
    RunningSha256(RunningSha256&&) noexcept;
    RunningSha256& operator=(RunningSha256&&) noexcept;

    void update(const char* data, qsizetype size);
    void update(const QByteArray& data) { update(data.constData(), data.size()); }
    // The digest as 64 lower-case hex characters; the object takes nothing more afterwards.
    QString finishHex();

private:
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace tavelo::lan
