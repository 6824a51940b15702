#pragma once

#include <QString>

#include <stdexcept>

namespace tavelo::lan {

// Failures of the LAN engine. Screens show displayText(): the kind's prefix and the message.
class LanError : public std::runtime_error {
public:
    LanError(const char* prefix, const QString& message)
        : std::runtime_error(message.toStdString())
        , _message(message)
        , _prefix(prefix)
    {
    }
    const QString& message() const { return _message; }
    QString displayText() const { return QString::fromLatin1(_prefix) + _message; }

private:
    QString _message;
    const char* _prefix;
};

// A general failure: "Exception: <message>".
class TransferException : public LanError {
public:
    explicit TransferException(const QString& message)
        : LanError("Exception: ", message)
    {
    }
};

// A bad argument: "Invalid argument(s): <message>".
class ArgumentError : public LanError {
public:
    explicit ArgumentError(const QString& message)
        : LanError("Invalid argument(s): ", message)
    {
    }
};

// Misuse of an object in the wrong state: "Bad state: <message>".
class StateError : public LanError {
public:
    explicit StateError(const QString& message)
        : LanError("Bad state: ", message)
    {
    }
};

// A JSON value that does not have the shape of the record it should decode to.
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tavelo::lan
