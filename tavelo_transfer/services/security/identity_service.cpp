/*
 * Loads this device's TLS key and certificate at start-up or makes new ones, keeps the pinned
 * certificates of peers in the preferences, and builds Qt TLS configurations from both.
 * initialize() has to run first: it fills the key, certificate and fingerprint, and until then the
 * getters for them and the configurations throw. The server and client configurations are cached,
 * and changes made here to the identity, the pins or the trust rule discard them. Secure store
 * failures are remembered as corrupt or timed out, which steers later writes, the user notice and
 * the repair.
 */
#include "identity_service.h"

#include "services/records/errors.h"
#include "services/security/certificate_utils.h"
#include "tavelo_lan_security_log.h"

#include <qcoro/qcorofuture.h>

#include <QSslKey>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

namespace tavelo::lan {

namespace {

// Marks the encoded form. PEM text begins with dashes, so an older literal value cannot be
// mistaken for it.
const QString kSecretPrefix = QStringLiteral("b64:");
const QString kNotInitialized = QStringLiteral("IdentityService.initialize() not called");

} // namespace

// The clock is held by reference and must outlive the service.
IdentityService::IdentityService(std::shared_ptr<SecureStore> secureStore, std::shared_ptr<PreferenceStore> prefs,
    QString commonName, std::chrono::milliseconds timeLimit, const Clock& clock)
    : _secureStore(std::move(secureStore))
    , _prefs(std::move(prefs))
    , _commonName(std::move(commonName))
    , _timeLimit(timeLimit)
    , _clock(clock)
{
}

IdentityService::~IdentityService() = default;

QString IdentityService::encodeSecret(const QString& value)
{
    // Base64 keeps line breaks and non-ASCII characters out of the stored value: "ab" becomes
    // "b64:YWI=".
    return kSecretPrefix + QString::fromLatin1(value.toUtf8().toBase64());
}

QString IdentityService::decodeSecret(const QString& stored)
{
    if (!stored.startsWith(kSecretPrefix))
        return stored;
    auto decoded = QByteArray::fromBase64Encoding(
        stored.mid(kSecretPrefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The decoder object is used because it reports invalid UTF-8 through hasError(), where
    // QString::fromUtf8 would silently put in replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = decoded ? utf8(decoded.decoded) : QString();
    // The code and the "parse_error" text together are what isCorruptKeyStoreError() looks for;
    // change them only in step with it.
    if (!decoded || utf8.hasError())
        throw SecureStoreError(kSecureStoreStorageErrorCode, QStringLiteral("parse_error: malformed stored secret"));
    return text;
}

bool IdentityService::isCorruptKeyStoreError(const std::exception_ptr& error)
{
    // An exception_ptr can be examined only by rethrowing it. A null pointer or any other
    // exception type ends as false.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const SecureStoreError& e) {
        // Both conditions are needed: a storage error without "parse_error" does not count as
        // corruption, so it does not open the way to repairKeyStore(), which deletes every item.
        return e.code() == kSecureStoreStorageErrorCode && e.message().contains(QLatin1String("parse_error"));
    } catch (...) {
    }
    return false;
}

// Expects a non-null error, as handed over from a catch block. A timeout sets only _timedOut;
// other errors are logged and may set _corrupt, which then stays set until repairKeyStore()
// succeeds.
void IdentityService::_noteStoreError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreTimeout&) {
        _timedOut = true;
    } catch (const std::exception& e) {
        qCWarning(lcTaveloLanSecurity).noquote() << "[Pairing] key store failed:" << e.what();
        _corrupt = _corrupt || isCorruptKeyStoreError(error);
    }
}

// Store failures end in an outcome, not an exception; only a failure to generate a certificate is
// thrown from here on purpose. Example: the preferences hold a certificate of an older key and the
// store holds the matching one. The first candidate is passed over, the second is kept, the
// preferences copy is rewritten and the outcome is loaded.
QCoro::Task<IdentityOutcome> IdentityService::initialize()
{
    // 1. The key and the certificate copy from the secure store.
    std::optional<QString> key;
    std::optional<QString> storeCert;
    bool keyWasLiteral = false;
    bool storeFailed = false;
    try {
        const std::optional<QString> rawKey = co_await withTimeLimit(_secureStore->read(kKeyItem), _timeLimit);
        // No stored key is not a failure: key stays empty and storeFailed stays false, as on a
        // first start.
        if (const auto& raw = rawKey) {
            keyWasLiteral = !raw->startsWith(kSecretPrefix);
            const QString pem = decodeSecret(*raw);
            // Raised in the form of a corrupt store, so an unreadable key takes the same path
            // through _noteStoreError(). key is assigned only after this check.
            if (!isReadablePrivateKey(pem))
                throw SecureStoreError(
                    kSecureStoreStorageErrorCode, QStringLiteral("parse_error: the stored private key is unreadable"));
            key = pem;
        }
        const std::optional<QString> rawCert = co_await withTimeLimit(_secureStore->read(kCertItem), _timeLimit);
        if (rawCert)
            storeCert = decodeSecret(*rawCert);
    } catch (...) {
        // A key read before the failure is kept, so when only the certificate read fails, the
        // preferences copy can still lead to loaded.
        storeFailed = true;
        storeCert.reset();
        _noteStoreError(std::current_exception());
    }

    // 2. The preferences copy comes first.
    const std::optional<QString> prefCert = _prefs->getString(kCertItem);
    const bool keyFound = key.has_value();
    const bool certFound = prefCert.has_value() || storeCert.has_value();

    // 3. A key with a certificate that belongs to it: a stale copy of the certificate (from another key) is
    // passed over for the other copy; with no matching copy the key counts as lost.
    if (key) {
        for (const auto& candidate : {prefCert, storeCert}) {
            if (!candidate)
                continue;
            auto der = derFromPem(*candidate);
            if (der && privateKeyMatchesCertificate(*key, der.value())) {
                _keep(*key, *candidate);
                // The flags compare texts, so two identical copies both count as good and neither
                // is rewritten. _keep() has to come first, because _heal() writes from the kept
                // members.
                co_await _heal(prefCert == candidate, keyWasLiteral, storeCert == candidate);
                _outcome = IdentityOutcome::loaded;
                _initialized = true;
                co_return _outcome;
            }
        }
        if (certFound)
            qCWarning(lcTaveloLanSecurity).noquote()
                << "[Pairing] stored certificate does not belong to the stored key";
    }

    // 4. A new stored identity, or a temporary one while the store cannot be trusted to keep it.
    const bool newStored = !storeFailed || (!_timedOut && !keyFound && !certFound);
    const GeneratedIdentity identity = co_await _generate();
    _keep(identity.keyPem, identity.certPem);
    // Set before the store is written, so the new identity can already be used while that write
    // waits.
    _initialized = true;
    if (!newStored) {
        _outcome = IdentityOutcome::keyStoreUnreadable;
        co_return _outcome;
    }
    // A leftover key, certificate or pin shows that this device had an identity before, which
    // separates recreatedAfterKeyLoss from created.
    bool earlierPairings = keyFound || certFound;
    if (!earlierPairings) {
        for (const QString& k : _prefs->keys())
            earlierPairings = earlierPairings || k.startsWith(kPinPrefix);
    }
    const Stored stored = co_await _store(identity);
    if (stored == Stored::no) {
        _outcome = IdentityOutcome::keyStoreUnreadable;
        co_return _outcome;
    }
    if (earlierPairings) {
        // Pins are dropped only once the new key is stored. If storing fails, they remain for a
        // later start that may read the old key again.
        _droppedPins = dropAllPinnedPeerCerts();
        _outcome = IdentityOutcome::recreatedAfterKeyLoss;
    } else {
        _outcome = IdentityOutcome::created;
    }
    co_return _outcome;
}

QCoro::Task<GeneratedIdentity> IdentityService::_generate()
{
    // Copies for the worker thread, so the lambda does not touch this object. Milliseconds are cut
    // to whole seconds: 1999 becomes 1.
    const QString cn = _commonName;
    const qint64 nowSecs = _clock.nowMs() / 1000;
    // The future is made outside the co_await: g++ 12 destroys a lambda temporary inside a co_await
    // expression twice.
    QFuture<Result<GeneratedIdentity>> future
        = QtConcurrent::run([cn, nowSecs] { return generateSelfSignedIdentity(cn, nowSecs); });
    Result<GeneratedIdentity> made = co_await future;
    if (!made)
        throw TransferException(
            QStringLiteral("could not create the device certificate: ") + QString::fromStdString(made.error()));
    co_return made.value();
}

QCoro::Task<IdentityService::Stored> IdentityService::_store(const GeneratedIdentity& identity)
{
    // Local copies live in the coroutine's frame and stay valid across the waits below.
    const QString keyPem = identity.keyPem;
    const QString certPem = identity.certPem;
    // The key goes first and alone decides the result. If it cannot be written, nothing else is,
    // so the certificate copies still belong to whatever key the store holds.
    try {
        co_await withTimeLimit(_secureStore->write(kKeyItem, encodeSecret(keyPem)), _timeLimit);
    } catch (...) {
        _noteStoreError(std::current_exception());
        co_return Stored::no;
    }
    // Failing to write this copy is tolerated: the preferences get the certificate below, and
    // _heal() tries the store again at the next start that loads the key.
    try {
        co_await withTimeLimit(_secureStore->write(kCertItem, encodeSecret(certPem)), _timeLimit);
    } catch (const SecureStoreTimeout&) {
        _timedOut = true;
    } catch (...) {
    }
    _prefs->setString(kCertItem, certPem);
    _prefs->sync();
    co_return Stored::yes;
}

// Brings the stored copies in line with the pair just accepted. Failures here do not change the
// outcome, as the identity is already in memory.
QCoro::Task<void> IdentityService::_heal(bool prefHadCopy, bool keyWasLiteral, bool storeHadCopy)
{
    if (!prefHadCopy) {
        _prefs->setString(kCertItem, _certPem);
        _prefs->sync();
    }
    // A store that has already kept us waiting is not asked again in this run.
    if (keyWasLiteral && !_timedOut) {
        // Replaces the older literal form with the encoded one. If the write fails, the literal
        // value can still be read and is tried again at the next start.
        try {
            co_await withTimeLimit(_secureStore->write(kKeyItem, encodeSecret(_keyPem)), _timeLimit);
        } catch (const SecureStoreTimeout&) {
            _timedOut = true;
        } catch (...) {
        }
    }
    if (!storeHadCopy && !_timedOut) {
        try {
            co_await withTimeLimit(_secureStore->write(kCertItem, encodeSecret(_certPem)), _timeLimit);
        } catch (const SecureStoreTimeout&) {
            _timedOut = true;
        } catch (...) {
        }
    }
}

void IdentityService::_keep(const QString& keyPem, const QString& certPem)
{
    _keyPem = keyPem;
    _certPem = certPem;
    // Both callers pass a certificate that was just decoded or just made, so the empty fallback is
    // not the normal case.
    _fingerprint = fingerprintOfPem(certPem).value_or(QString());
    invalidateContexts();
}

int IdentityService::dropAllPinnedPeerCerts()
{
    int dropped = 0;
    for (const QString& key : _prefs->keys()) {
        if (key.startsWith(kPinPrefix)) {
            _prefs->remove(key);
            // Counts every removed key, including pins with empty text, which pinnedPeerCount()
            // leaves out.
            ++dropped;
        }
    }
    _prefs->sync();
    invalidateContexts();
    return dropped;
}

// The function is asked only when the pin list is gathered, not per connection. If its answers
// change later, invalidateContexts() has to be called, or the cached server configuration keeps
// the old list.
void IdentityService::setPinTrust(std::function<bool(const QString&)> trusted)
{
    _pinTrusted = std::move(trusted);
    invalidateContexts();
}

int IdentityService::pinnedPeerCount() const
{
    int count = 0;
    for (const QString& key : _prefs->keys()) {
        if (!key.startsWith(kPinPrefix))
            continue;
        if (auto pem = _prefs->getString(key); pem && !pem->isEmpty())
            ++count;
    }
    return count;
}

void IdentityService::_requireValidId(const QString& deviceId)
{
    // The id is cut to the maximum length so that an overlong one does not flood the message.
    if (!isValidDeviceId(deviceId))
        throw ArgumentError(QStringLiteral("not a device id: %1").arg(deviceId.left(kMaxDeviceIdLength)));
}

void IdentityService::_requireInitialized() const
{
    if (!_initialized)
        throw StateError(kNotInitialized);
}

const QString& IdentityService::certPem() const
{
    _requireInitialized();
    return _certPem;
}

const QString& IdentityService::certFingerprint() const
{
    _requireInitialized();
    return _fingerprint;
}

// The common base of the three configurations. Qt verifies no peer with it, so a caller that needs
// to know its peer must compare the certificate with the pin; serverContext() replaces the trust
// list and verify mode.
QSslConfiguration IdentityService::_ownConfiguration() const
{
    _requireInitialized();
    QSslConfiguration config;
    config.setProtocol(QSsl::TlsV1_2OrLater);
    config.setLocalCertificate(QSslCertificate(_certPem.toUtf8(), QSsl::Pem));
    config.setPrivateKey(QSslKey(_keyPem.toUtf8(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey));
    config.setCaCertificates({}); // never the system's roots
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

QSslConfiguration IdentityService::serverContext()
{
    // Built on first use after a change. The pins are read from the preferences only here, so code
    // that alters them must also call invalidateContexts().
    if (!_serverContext) {
        QSslConfiguration config = _ownConfiguration();
        QList<QSslCertificate> trusted;
        for (const QString& pem : allPinnedPeerCertPems()) {
            QSslCertificate cert(pem.toUtf8(), QSsl::Pem);
            // A pin Qt cannot parse is left out, and the remaining peers are still listed.
            if (!cert.isNull())
                trusted << cert;
        }
        config.setCaCertificates(trusted);
        config.setPeerVerifyMode(QSslSocket::QueryPeer);
        _serverContext = config;
    }
    return *_serverContext;
}

QSslConfiguration IdentityService::clientContext()
{
    if (!_clientContext)
        _clientContext = _ownConfiguration();
    return *_clientContext;
}

QSslConfiguration IdentityService::webContext() const
{
    return _ownConfiguration();
}

// Configurations already handed out are copies and do not change; only later calls to
// serverContext() and clientContext() see the new state.
void IdentityService::invalidateContexts()
{
    _serverContext.reset();
    _clientContext.reset();
}

void IdentityService::pinPeerCert(const QString& deviceId, const QString& certPem)
{
    _requireValidId(deviceId);
    // The text is stored as given; whether it decodes shows only when the pin is used. The cached
    // configurations are dropped after the write so that the next one includes it.
    _prefs->setString(kPinPrefix + deviceId, certPem);
    _prefs->sync();
    invalidateContexts();
}

void IdentityService::unpinPeerCert(const QString& deviceId)
{
    _requireValidId(deviceId);
    _prefs->remove(kPinPrefix + deviceId);
    _prefs->sync();
    invalidateContexts();
}

std::optional<QString> IdentityService::getPinnedCertFingerprint(const QString& deviceId) const
{
    if (!isValidDeviceId(deviceId))
        return std::nullopt; // no pin can be kept under such an id
    const std::optional<QString> pem = _prefs->getString(kPinPrefix + deviceId);
    if (!pem)
        return std::nullopt;
    auto der = derFromPem(*pem);
    // An undecodable pin throws instead of returning nothing, so a caller can tell a damaged pin
    // from a device that was not pinned.
    if (!der)
        throw TransferException(QStringLiteral("pinned certificate of %1 cannot be decoded: %2")
                                    .arg(deviceId, QString::fromStdString(der.error())));
    return fingerprintOfDer(der.value());
}

std::optional<QString> IdentityService::pinnedCertPem(const QString& deviceId) const
{
    if (!isValidDeviceId(deviceId))
        return std::nullopt;
    return _prefs->getString(kPinPrefix + deviceId);
}

std::optional<QString> IdentityService::cnOfPem(const QString& pem)
{
    auto der = derFromPem(pem);
    if (!der)
        return std::nullopt;
    std::optional<QString> cn = certificateCommonName(der.value());
    if (!cn || cn->isEmpty())
        return std::nullopt;
    return cn;
}

QStringList IdentityService::allPinnedPeerCertPems() const
{
    QStringList pems;
    for (const QString& key : _prefs->keys()) {
        // The part after the 12-character prefix is the device id: for "paired_cert_abc" the trust
        // function is asked about "abc". With no function set, every non-empty pin is returned.
        if (!key.startsWith(kPinPrefix) || (_pinTrusted && !_pinTrusted(key.mid(kPinPrefix.size()))))
            continue;
        if (auto pem = _prefs->getString(key); pem && !pem->isEmpty())
            pems << *pem;
    }
    return pems;
}

QString IdentityService::fingerprintOf(const QSslCertificate& cert)
{
    // Hashes the same DER form as fingerprintOfPem(), so a certificate from a handshake can be
    // compared directly with a stored pin.
    return fingerprintOfDer(cert.toDer());
}

std::optional<QString> IdentityService::fingerprintOfPem(const QString& pem)
{
    auto der = derFromPem(pem);
    if (!der)
        return std::nullopt;
    return fingerprintOfDer(der.value());
}

// Runs only after corruption was noted, and the deletion has no time limit, unlike the other store
// calls here. On failure _corrupt stays set, so it can be tried again. The running identity and
// outcome are untouched. A certificate left in the preferences makes the next start that stores a
// new key report recreatedAfterKeyLoss.
QCoro::Task<bool> IdentityService::repairKeyStore()
{
    if (!_corrupt)
        co_return false;
    try {
        co_await _secureStore->deleteAll();
    } catch (...) {
        co_return false;
    }
    _corrupt = false;
    co_return true;
}

std::optional<IdentityNotice> IdentityService::identityNotice() const
{
    // A recreated identity that dropped no pins gives no notice, since no pairing has to be
    // redone.
    if (_outcome == IdentityOutcome::recreatedAfterKeyLoss && _droppedPins > 0)
        return IdentityNotice::repairNeeded;
    // Tested before the general unreadable case, which would otherwise hide it whenever pins
    // exist; this is the state repairKeyStore() can act on.
    if (_outcome == IdentityOutcome::keyStoreUnreadable && _corrupt)
        return IdentityNotice::keyStoreCorrupt;
    // A store that kept start-up waiting past its limit is told also without pins: the keyring's prompt may have
    // gone unseen (another workspace, a locked screen), and a pairing made in this run does not outlast it.
    if (_outcome == IdentityOutcome::keyStoreUnreadable && (pinnedPeerCount() > 0 || _timedOut))
        return IdentityNotice::keyStoreUnreadable;
    return std::nullopt;
}

} // namespace tavelo::lan
