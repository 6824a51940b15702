/*
 * In-memory secure store and keychain operations that a test can make fail or wait. Each one logs
 * itself, then awaits the shared fault check, and only then touches its map. So a call that throws
 * is still logged but changes nothing, and a hung one works on the map as it stands after release.
 */
#include "fake_secure_store.h"

#include <qcoro/qcorosignal.h>

namespace tavelo::test {

void FakeFaults::fail(const QString& op, const QString& key, SecureStoreError error, int times, const QString& service)
{
    _faults << Fault{op, key, std::move(error), times, service};
}

void FakeFaults::hang(const QString& op, const QString& key)
{
    _faults << Fault{op, key, std::nullopt, -1, {}};
}

void FakeFaults::clear()
{
    // Calls already hanging stay suspended; only the released signal resumes them.
    _faults.clear();
}

QCoro::Task<void> FakeFaults::apply(QString op, QString key, QString service)
{
    // The first match in insertion order decides, so an earlier fault hides later ones until its
    // count is spent.
    for (auto it = _faults.begin(); it != _faults.end(); ++it) {
        if (it->op != op || (!it->key.isEmpty() && it->key != key) || (!it->service.isEmpty() && it->service != service)
            || it->times == 0)
            continue;
        if (!it->error) {
            // The iterator is not used after this wait, so the fault list may change meanwhile.
            co_await qCoro(this, &FakeFaults::released);
            co_return;
        }
        // With times 2, two calls throw and the third skips the spent entry; -1 is never counted
        // down.
        if (it->times > 0)
            --it->times;
        throw *it->error;
    }
}

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key)
{
    log << "read " + key;
    co_await faults.apply("read", key);
    if (!values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<void> FakeSecureStore::write(QString key, QString value)
{
    log << "write " + key;
    co_await faults.apply("write", key);
    values.insert(key, value);
}

QCoro::Task<void> FakeSecureStore::deleteKey(QString key)
{
    log << "delete " + key;
    co_await faults.apply("delete", key);
    values.remove(key);
}

QCoro::Task<void> FakeSecureStore::deleteAll()
{
    log << "deleteAll";
    // The empty key means only faults registered for any key match here.
    co_await faults.apply("deleteAll", {});
    values.clear();
}

QCoro::Task<std::optional<QString>> FakeKeychain::read(QString service, QString key)
{
    log << "read " + service + " " + key;
    co_await faults.apply("read", key, service);
    // value() yields an empty map for an unknown service without adding one, unlike operator[].
    if (!items.value(service).contains(key))
        co_return std::nullopt;
    co_return items.value(service).value(key);
}

QCoro::Task<void> FakeKeychain::write(QString service, QString key, QString value)
{
    log << "write " + service + " " + key;
    co_await faults.apply("write", key, service);
    // With garbling on, "abc" is stored as "abc~" and the write still succeeds.
    items[service].insert(key, garbleWrites ? value + "~" : value);
}

QCoro::Task<void> FakeKeychain::remove(QString service, QString key)
{
    log << "delete " + service + " " + key;
    co_await faults.apply("delete", key, service);
    items[service].remove(key);
}

QCoro::Task<bool> FakeKeychain::containsKey(QString service, QString key)
{
    log << "contains " + service + " " + key;
    co_await faults.apply("contains", key, service);
    co_return items.value(service).contains(key);
}

QCoro::Task<void> FakeKeychain::removeAll(QString service)
{
    log << "deleteAll " + service;
    co_await faults.apply("deleteAll", {}, service);
    items.remove(service);
}

} // namespace tavelo::test
