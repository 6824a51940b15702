#pragma once

#include "platform/clock.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/records/models.h"

#include <qcoro/qcorotask.h>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tavelo::lan {

struct GeneratedIdentity;

enum class IdentityOutcome { loaded, created, recreatedAfterKeyLoss, keyStoreUnreadable };
enum class IdentityNotice { keyStoreCorrupt, keyStoreUnreadable, repairNeeded };

template <> struct EnumNames<IdentityOutcome> {
    static constexpr std::string_view type = "IdentityOutcome";
    static constexpr std::array<std::string_view, 4> names{
        "loaded", "created", "recreatedAfterKeyLoss", "keyStoreUnreadable"};
};
template <> struct EnumNames<IdentityNotice> {
    static constexpr std::string_view type = "IdentityNotice";
    static constexpr std::array<std::string_view, 3> names{"keyStoreCorrupt", "keyStoreUnreadable", "repairNeeded"};
};

// This device's TLS identity: an RSA key in the secure store and a self-signed certificate whose common name
// is the device id (a plain copy in the preferences, one in the secure store). Also keeps the pinned
// certificates of paired peers and builds the TLS configurations every connection uses.
class IdentityService {
public:
    static inline const QString kKeyItem = QStringLiteral("tavelo_tls_private_key_pem");
    static inline const QString kCertItem = QStringLiteral("tavelo_tls_cert_pem");
    static inline const QString kPinPrefix = QStringLiteral("paired_cert_");
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{60'000};

    IdentityService(std::shared_ptr<SecureStore> secureStore, std::shared_ptr<PreferenceStore> prefs,
        QString commonName, std::chrono::milliseconds timeLimit = kDefaultTimeLimit,
        const Clock& clock = SystemClock::instance());
    ~IdentityService();

    // Loads or makes the identity. Never fails because of the secure store.
    QCoro::Task<IdentityOutcome> initialize();

    IdentityOutcome outcome() const { return _outcome; }
    int droppedPinCount() const { return _droppedPins; }
    bool keyStoreCorrupt() const { return _corrupt; }
    bool keyStoreTimedOut() const { return _timedOut; }
    const QString& commonName() const { return _commonName; }

    // Own certificate PEM and fingerprint; state error before initialize().
    const QString& certPem() const;
    const QString& certFingerprint() const;

    // Own certificate and key; pinned peers as the trust list; requests a client certificate without
    // requiring one. The caller compares the peer's leaf with its pin after the handshake.
    QSslConfiguration serverContext();
    // Own certificate and key; nothing trusted (the server's certificate is compared with its pin).
    QSslConfiguration clientContext();
    // Own certificate and key, made anew on every call (the link-share server).
    QSslConfiguration webContext() const;
    void invalidateContexts();

    // Which devices' pins the server trusts: only those of devices in the verified paired list (and of a
    // pairing under way). Until set, every pin is trusted.
    void setPinTrust(std::function<bool(const QString& deviceId)> trusted);

    // Both throw ArgumentError for anything but a valid device id (see isValidDeviceId).
    void pinPeerCert(const QString& deviceId, const QString& certPem);
    void unpinPeerCert(const QString& deviceId);
    // Fingerprint of the peer's pinned certificate, or nothing when none is pinned; throws TransferException
    // when the pinned text cannot be decoded.
    std::optional<QString> getPinnedCertFingerprint(const QString& deviceId) const;
    // The PEM pinned for the peer, as stored.
    std::optional<QString> pinnedCertPem(const QString& deviceId) const;
    // The trusted pins (see setPinTrust), in the preferences' key order.
    QStringList allPinnedPeerCertPems() const;
    // Every stored pin, trusted or not.
    int pinnedPeerCount() const;
    // Removes every pin; gives how many there were.
    int dropAllPinnedPeerCerts();

    static QString fingerprintOf(const QSslCertificate& cert);
    static std::optional<QString> fingerprintOfPem(const QString& pem);
    // The subject's common name; nothing when the PEM does not parse or the name is missing or empty.
    static std::optional<QString> cnOfPem(const QString& pem);

    // Clears a secure store found corrupt (every item); true when it did. The next start makes a new identity.
    QCoro::Task<bool> repairKeyStore();
    static bool isCorruptKeyStoreError(const std::exception_ptr& error);

    // What the settings screen tells the user, if anything.
    std::optional<IdentityNotice> identityNotice() const;

    static QString encodeSecret(const QString& value);
    // "b64:<base64 of UTF-8>" or the older literal form; throws SecureStoreError (StorageError, parse_error)
    // when the encoded form does not decode.
    static QString decodeSecret(const QString& stored);

private:
    enum class Stored { yes, no };
    QCoro::Task<GeneratedIdentity> _generate();
    QCoro::Task<Stored> _store(const GeneratedIdentity& identity);
    QCoro::Task<void> _heal(bool prefHadCopy, bool keyWasLiteral, bool storeHadCopy);
    void _noteStoreError(const std::exception_ptr& error);
    void _keep(const QString& keyPem, const QString& certPem);
    QSslConfiguration _ownConfiguration() const;
    // Pins are kept under preference keys made of the id: anything but a valid id is refused.
    static void _requireValidId(const QString& deviceId);
    void _requireInitialized() const;

    std::shared_ptr<SecureStore> _secureStore;
    std::shared_ptr<PreferenceStore> _prefs;
    QString _commonName;
    std::chrono::milliseconds _timeLimit;
    const Clock& _clock;

    bool _initialized = false;
    QString _certPem;
    QString _keyPem;
    QString _fingerprint;
    std::optional<QSslConfiguration> _serverContext;
    std::optional<QSslConfiguration> _clientContext;

    IdentityOutcome _outcome = IdentityOutcome::loaded;
    int _droppedPins = 0;
    bool _corrupt = false;
    bool _timedOut = false;
    std::function<bool(const QString&)> _pinTrusted;
};

} // namespace tavelo::lan
