/*
 * Moves secrets from a legacy keychain service to the own one as they are read. A read tries the
 * own service, then the settled marker, then the legacy service, and checks the new copy before
 * the old one may go. Writes and deletes set the marker too, to keep a later read from fetching an
 * outdated legacy value. Failures of markers and legacy clean-up are logged and swallowed, while a
 * failed legacy lookup reaches the caller.
 */
#include "keychain_service_migrating_storage.h"

#include "tavelo_ui_kit_log.h"

namespace tavelo::kit {

namespace {

// Membership decides two things: the legacy copy is deleted after a move, and a refused prompt is
// reported instead of remembered.
const QStringList kProtectedKeys
    = {QStringLiteral("tavelo_tls_private_key_pem"), QStringLiteral("tavelo_paired_hmac_key")};
const QString kSettledValue = QStringLiteral("1");

void logLine(const QString& text)
{
    qCDebug(lcTaveloUiKit).noquote() << QStringLiteral("KeychainServiceMigratingStorage: ") + text;
}

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString quoted(const QString& key)
{
    return QLatin1Char('"') + key + QLatin1Char('"');
}

} // namespace

KeychainServiceMigratingStorage::KeychainServiceMigratingStorage(
    std::shared_ptr<Keychain> keychain, QString ownService, QString legacyService)
    : _keychain(std::move(keychain))
    , _own(std::move(ownService))
    , _legacy(std::move(legacyService))
{
}

bool KeychainServiceMigratingStorage::isProtectedKey(const QString& key)
{
    return kProtectedKeys.contains(key);
}

bool KeychainServiceMigratingStorage::_migrationActive() const
{
    // With equal names the "legacy copy" would be the item itself, and clean-up after a move would
    // delete it.
    return !_own.isEmpty() && _own != _legacy;
}

QCoro::Task<std::optional<QString>> KeychainServiceMigratingStorage::read(QString key)
{
    std::optional<QString> own = co_await _keychain->read(_own, key);
    // A value under the own service wins without a look at the marker or the legacy service.
    if (own || !_migrationActive())
        co_return own;
    const bool settled = co_await _isSettled(key);
    if (settled)
        co_return std::nullopt;

    // C++ forbids co_await inside a catch handler, so exceptions are kept here and dealt with
    // after the block.
    std::exception_ptr error;
    bool inLegacy = false;
    try {
        inLegacy = co_await _keychain->containsKey(_legacy, key);
    } catch (...) {
        error = std::current_exception();
    }
    // No marker is set on this path, so the next read tries the legacy service again.
    if (error) {
        logLine(QStringLiteral("could not look up %1 under %2: %3").arg(quoted(key), _legacy, errorText(error)));
        std::rethrow_exception(error);
    }
    if (!inLegacy) {
        co_await _recordSettled(key);
        co_return std::nullopt;
    }

    std::optional<QString> legacy;
    try {
        legacy = co_await _keychain->read(_legacy, key);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // An ordinary key refused by the user counts as absent from now on. For a protected key
        // the error is passed on, since an empty result would look as if no key had ever been
        // stored.
        if (isUserRefusal(error) && !isProtectedKey(key)) {
            logLine(
                QStringLiteral("%1 under %2 was refused at the prompt; not asking again").arg(quoted(key), _legacy));
            co_await _recordSettled(key);
            co_return std::nullopt;
        }
        logLine(QStringLiteral("could not read %1 under %2: %3").arg(quoted(key), _legacy, errorText(error)));
        std::rethrow_exception(error);
    }
    // The item can vanish between the lookup and the read.
    if (!legacy) {
        co_await _recordSettled(key);
        co_return std::nullopt;
    }

    std::optional<QString> readBack;
    try {
        co_await _keychain->write(_own, key, *legacy);
        readBack = co_await _keychain->read(_own, key);
    } catch (...) {
        error = std::current_exception();
    }
    // The caller still gets the value when copying fails; the old copy stays and the key is not
    // settled.
    if (error) {
        logLine(QStringLiteral("could not copy %1 to %2: %3").arg(quoted(key), _own, errorText(error)));
        co_return legacy;
    }
    // An empty readBack counts as a mismatch too.
    if (readBack != legacy) {
        logLine(QStringLiteral("%1 did not read back from %2; keeping the old copy").arg(quoted(key), _own));
        co_return legacy;
    }
    // Reached only after the own copy read back equal, so the old one is no longer the sole copy.
    co_await _deleteLegacyCopy(key);
    co_await _recordSettled(key);
    co_return legacy;
}

QCoro::Task<void> KeychainServiceMigratingStorage::write(QString key, QString value)
{
    // Must succeed before the marker is set; if it throws, an existing legacy value stays
    // reachable.
    co_await _keychain->write(_own, key, value);
    if (_migrationActive())
        co_await _recordSettled(key);
}

QCoro::Task<void> KeychainServiceMigratingStorage::deleteKey(QString key)
{
    co_await _keychain->remove(_own, key);
    if (!_migrationActive())
        co_return;
    // Does nothing for ordinary keys: their legacy copy stays, and the marker below keeps read
    // from returning it.
    co_await _deleteLegacyCopy(key);
    co_await _recordSettled(key);
}

QCoro::Task<void> KeychainServiceMigratingStorage::deleteAll()
{
    // Legacy items are removed by name, for the protected keys only. Errors there are swallowed,
    // so removeAll still runs.
    if (_migrationActive()) {
        for (const QString& key : kProtectedKeys)
            co_await _deleteLegacyCopy(key);
    }
    co_await _keychain->removeAll(_own);
}

QCoro::Task<bool> KeychainServiceMigratingStorage::_isSettled(QString key)
{
    bool settled = false;
    try {
        settled = co_await _keychain->containsKey(_own, kSettledPrefix + key);
    } catch (...) {
        // A failed lookup counts as not settled, which costs another legacy lookup rather than
        // hiding a value.
        logLine(QStringLiteral("could not look up the settled marker of %1: %2")
                    .arg(quoted(key), errorText(std::current_exception())));
    }
    co_return settled;
}

QCoro::Task<void> KeychainServiceMigratingStorage::_recordSettled(QString key)
{
    try {
        const bool present = co_await _keychain->containsKey(_own, kSettledPrefix + key);
        if (!present)
            co_await _keychain->write(_own, kSettledPrefix + key, kSettledValue);
    } catch (...) {
        logLine(
            QStringLiteral("could not record %1 as settled: %2").arg(quoted(key), errorText(std::current_exception())));
    }
}

QCoro::Task<void> KeychainServiceMigratingStorage::_deleteLegacyCopy(QString key)
{
    if (!isProtectedKey(key))
        co_return;
    try {
        co_await _keychain->remove(_legacy, key);
    } catch (...) {
        logLine(QStringLiteral("could not delete the old copy of %1: %2")
                    .arg(quoted(key), errorText(std::current_exception())));
    }
}

} // namespace tavelo::kit
