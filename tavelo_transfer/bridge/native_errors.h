#pragma once

#include "services/records/errors.h"

#include <QString>

#include <stdexcept>

namespace tavelo::bridge {

using lan::StateError;

// A native call that ended with an error: the native core's error text.
class NativeCallError : public std::runtime_error {
public:
    explicit NativeCallError(const QString& text)
        : std::runtime_error(text.toStdString())
        , _text(text)
    {
    }
    const QString& text() const { return _text; }

private:
    QString _text;
};

// A native call that ended with a panic (a malformed call or a fault inside the native core).
class NativePanic : public NativeCallError {
public:
    explicit NativePanic(const QString& message)
        : NativeCallError(QStringLiteral("native panic: ") + message)
    {
    }
};

// Thrown by every native call while the call interface is not initialised.
inline StateError notInitializedError()
{
    return StateError(
        QStringLiteral("the native call interface has not been initialised; TaveloCore::init() must complete first"));
}

} // namespace tavelo::bridge
