#pragma once

#include "channels/binary_messenger.h"
#include "channels/method_codec.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace tavelo {

// A named channel of method calls over one side of a BinaryMessenger, encoded with method_codec.
class MethodChannel {
public:
    using Reply = std::function<void(const MethodResult& result)>;
    // Gets one call; must answer it once through reply.
    using Handler = std::function<void(const MethodCall& call, Reply reply)>;

    MethodChannel(BinaryMessenger& messenger, QString name);

    const QString& name() const { return _name; }

    // Installs (or with an empty handler removes) this side's handler. A message that is not a well-formed
    // call is answered "not implemented" without reaching the handler.
    void setMethodCallHandler(Handler handler);

    // Calls the other side; onResult (may be empty) gets the reply: success, error or "not implemented"
    // (also when the other side has no handler). Arguments that cannot be encoded give an error result.
    void invokeMethod(const QString& method, const QVariant& arguments = {}, Reply onResult = {}) const;

    // The same call, awaited.
    QCoro::Task<MethodResult> call(QString method, QVariant arguments = {}) const;

private:
    BinaryMessenger& _messenger;
    QString _name;
};

} // namespace tavelo
