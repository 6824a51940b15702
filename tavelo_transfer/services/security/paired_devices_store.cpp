/*
 * Keeps the paired list in memory and moves it to and from the preferences as signed text. Loading
 * verifies the signature first, then consults a marker in the secure store to decide whether an
 * unsigned list may still be migrated, and finally decodes the entries. Adding and removing change
 * memory alone, so the caller must run save afterwards. A flag mirrors the marker and stops save
 * from writing it again.
 */
#include "paired_devices_store.h"

#include "services/records/errors.h"
#include "services/security/identity_service.h"
#include "services/security/signed_record_envelope.h"
#include "tavelo_lan_security_log.h"

namespace tavelo::lan {

// The identity service is kept by reference and must outlive this store.
PairedDevicesStore::PairedDevicesStore(std::shared_ptr<PreferenceStore> prefs, std::shared_ptr<SecureStore> secureStore,
    IdentityService& identity, IntegrityKey key, std::chrono::milliseconds timeLimit)
    : _prefs(std::move(prefs))
    , _secureStore(std::move(secureStore))
    , _identity(identity)
    , _key(std::move(key))
    , _timeLimit(timeLimit)
{
}

int PairedDevicesStore::_index(const QString& id) const
{
    for (int i = 0; i < _devices.size(); ++i)
        if (_devices[i].id == id)
            return i;
    return -1;
}

std::optional<PairedDevice> PairedDevicesStore::find(const QString& id) const
{
    const int i = _index(id);
    return i < 0 ? std::nullopt : std::optional(_devices[i]);
}

void PairedDevicesStore::put(const PairedDevice& device)
{
    // Replacing by id keeps ids unique, which lets lookup and removal stop at the first match.
    const int i = _index(device.id);
    if (i < 0)
        _devices << device;
    else
        _devices[i] = device;
}

bool PairedDevicesStore::remove(const QString& id)
{
    const int i = _index(id);
    if (i < 0)
        return false;
    _devices.removeAt(i);
    return true;
}

void PairedDevicesStore::_forget(const char* why)
{
    qCWarning(lcTaveloLanSecurity).noquote()
        << "[Transfer] paired devices list" << why << "- every pairing is forgotten and its pins dropped";
    // The marker in the secure store is left alone, so an unsigned list that appears later is
    // still refused.
    _prefs->remove(kPreferenceKey);
    _prefs->sync();
    _identity.dropAllPinnedPeerCerts();
}

QCoro::Task<void> PairedDevicesStore::load()
{
    const std::optional<QString> stored = _prefs->getString(kPreferenceKey);
    if (!stored)
        co_return;
    // This must come before verification: a session key cannot match a signature made with the
    // stored key, so a good list would be taken for a forged one and forgotten.
    if (_key.memoryOnly) {
        qCWarning(lcTaveloLanSecurity).noquote()
            << "[Transfer] key store unreadable: pairings not loaded this session, and left as they are";
        co_return;
    }

    std::optional<QString> records;
    bool verified = false;
    bool unsignedForm = false;
    // Verification has three outcomes: the text when the signature matches, nothing when it does
    // not, and an exception when the stored form is no envelope. The last one alone leads to the
    // migration path.
    try {
        records = SignedRecordEnvelope::verify(_key.bytes, *stored);
        verified = records.has_value();
    } catch (const EnvelopeFormatError&) {
        unsignedForm = true;
    }
    if (!unsignedForm && !verified) {
        _forget("has a wrong signature");
        co_return;
    }

    // The unsigned (older) form is taken once, as a migration; after a signed list has been written, an
    // unsigned one is something another program wrote.
    std::weak_ptr<bool> alive = _alive;
    std::optional<QString> marker;
    bool markerUnknown = false;
    try {
        marker = co_await withTimeLimit(_secureStore->read(kSignedMarkerKey), _timeLimit);
    } catch (const std::exception& e) {
        markerUnknown = true;
        qCWarning(lcTaveloLanSecurity).noquote() << "[Transfer] could not read the signed-list marker:" << e.what();
    }
    // The weak pointer lives in the coroutine frame, so it can be tested even after the store is
    // destroyed; touching a member before this test could reach freed memory.
    if (alive.expired())
        co_return;
    _signedRecorded = marker.has_value();
    if (unsignedForm) {
        // Without the marker a migration cannot be told from a foreign write, so the list is
        // neither trusted nor deleted.
        if (markerUnknown) {
            qCWarning(lcTaveloLanSecurity).noquote()
                << "[Transfer] unsigned paired devices list not loaded this session, and left as it is";
            co_return;
        }
        if (marker) {
            _forget("is unsigned although a signed one was written");
            co_return;
        }
        records = *stored;
    }

    const Json list = Json::parse(records->toStdString(), nullptr, false);
    if (!list.is_array())
        co_return;
    try {
        for (const Json& element : list)
            put(PairedDevice::fromJson(element));
    } catch (const DecodeError& e) {
        // Entries before the bad one stay in memory. Returning here skips the save below, so the
        // stored list is not rewritten by this load.
        qCWarning(lcTaveloLanSecurity).noquote() << "[Transfer] paired devices list stops at a bad entry:" << e.what();
        co_return;
    }
    // A migrated list is signed for the first time here. A verified list whose marker was missing
    // or unreadable is saved again so that the marker write is retried.
    if (!verified || !_signedRecorded)
        co_await save();
}

QCoro::Task<void> PairedDevicesStore::save()
{
    // A list signed with a session key would fail verification at the next start and be forgotten.
    if (_key.memoryOnly)
        co_return;
    Json list = Json::array();
    for (const PairedDevice& d : _devices)
        list.push_back(d.toJson());
    const SignedRecordEnvelope envelope = SignedRecordEnvelope::sign(_key.bytes, QString::fromStdString(list.dump()));
    _prefs->setString(kPreferenceKey, QString::fromStdString(envelope.toJson().dump()));
    _prefs->sync();
    // The marker follows the signed list: set earlier, it could make the next load refuse an
    // unsigned list that had not yet been migrated.
    if (!_signedRecorded)
        co_await _recordSigned();
}

QCoro::Task<void> PairedDevicesStore::_recordSigned()
{
    std::weak_ptr<bool> alive = _alive;
    try {
        co_await withTimeLimit(_secureStore->write(kSignedMarkerKey, QStringLiteral("1")), _timeLimit);
        // The flag is set after the write succeeds, so after a failure the next save tries again.
        if (!alive.expired())
            _signedRecorded = true;
    } catch (const std::exception& e) {
        qCWarning(lcTaveloLanSecurity).noquote() << "[Transfer] could not record the signed paired list:" << e.what();
    }
}

} // namespace tavelo::lan
