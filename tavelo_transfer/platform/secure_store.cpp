/*
 * Builds the secure store's two exceptions and tells a user's refusal from other failures.
 */
#include "secure_store.h"

namespace tavelo {

// Bases are initialised before members, so the what() text is joined while code and message still
// hold their values.
SecureStoreError::SecureStoreError(QString code, QString message, QString details)
    : std::runtime_error(QStringLiteral("%1: %2").arg(code, message).toStdString())
    , _code(std::move(code))
    , _message(std::move(message))
    , _details(std::move(details))
{
}

SecureStoreTimeout::SecureStoreTimeout(std::chrono::milliseconds limit)
    : std::runtime_error("the secure store did not answer within " + std::to_string(limit.count()) + " ms")
{
}

bool isUserRefusal(const std::exception_ptr& error)
{
    // Rethrowing gives access to the held exception's type; a null pointer falls through to false.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const SecureStoreError& e) {
        return e.code() == kSecureStoreUserRefusedCode;
    } catch (...) {
    }
    return false;
}

} // namespace tavelo
