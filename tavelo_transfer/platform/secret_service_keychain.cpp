#include "secret_service_keychain.h"

#include "platform/secure_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFutureWatcher>
#include <QPromise>
#include <QStringDecoder>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tavelo {

namespace {

// QtKeychain keeps each item as a Secret Service item of its own schema, with the key in the attribute "user"
// and the service name in "server".
const QString kSecretsBus = QStringLiteral("org.freedesktop.secrets");
const QString kSecretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kSchemaAttribute = QStringLiteral("xdg:schema");
const QString kKeychainSchema = QStringLiteral("org.qt.keychain");
const QString kServiceAttribute = QStringLiteral("server");
const QString kNoPrompt = QStringLiteral("/");

QString errorCode(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return QStringLiteral("NoError");
    case QKeychain::EntryNotFound:
        return QStringLiteral("EntryNotFound");
    case QKeychain::CouldNotDeleteEntry:
        return QStringLiteral("CouldNotDeleteEntry");
    case QKeychain::AccessDeniedByUser:
        return kSecureStoreUserRefusedCode;
    case QKeychain::AccessDenied:
        return QStringLiteral("AccessDenied");
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("NoBackendAvailable");
    case QKeychain::NotImplemented:
        return QStringLiteral("NotImplemented");
    case QKeychain::OtherError:
        break;
    }
    return QStringLiteral("OtherError");
}

// What a job left: its error and, for a read, the item's bytes.
struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QByteArray data;
};

// QtKeychain runs its jobs one at a time from a queue of its own, made in the thread of the first job and served by
// that thread's event loop. Every job of this process is made and run on one thread of its own, so the keyring
// answers while the main thread is held up (drawing the window's first frame, building the views) and the queue is
// used from one thread only. The thread ends with the application object and is not started again.
class KeychainThread {
public:
    static KeychainThread& instance()
    {
        static auto* const thread = new KeychainThread; // never deleted: a job may still be queued at the end
        return *thread;
    }

    // Makes and starts the job on the keychain thread; its outcome fulfils `promise`. A job asked for after the thread
    // has ended is not run, and `promise` ends at once without a result; so does one still queued or running when it
    // ends.
    void run(std::function<QKeychain::Job*()> make, std::shared_ptr<QPromise<JobOutcome>> promise)
    {
        const std::scoped_lock lock(_mutex);
        if (_ended) {
            promise->start();
            promise->finish();
            return;
        }
        std::erase_if(_unfinished, [](const std::weak_ptr<QPromise<JobOutcome>>& unfinished) {
            const auto promise = unfinished.lock();
            return !promise || promise->future().isFinished();
        });
        _unfinished.push_back(promise);
        post([make = std::move(make), promise = std::move(promise)] {
            QKeychain::Job* job = make();
            job->setAutoDelete(true);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, job, [job, promise] {
                JobOutcome outcome{job->error(), job->errorString(), {}};
                if (const auto* read = qobject_cast<const QKeychain::ReadPasswordJob*>(job))
                    outcome.data = read->binaryData();
                promise->addResult(std::move(outcome));
                promise->finish();
            });
            promise->start();
            job->start();
        });
    }

    void runForTesting(std::function<void()> work)
    {
        const std::scoped_lock lock(_mutex);
        if (!_ended)
            post(std::move(work));
    }

    // Ends the thread for good. A job still queued on it (posted just before) is never run, and one started waits
    // for an answer the thread no longer takes: both end here without a result.
    void end()
    {
        const std::scoped_lock lock(_mutex);
        _ended = true;
        _thread.quit();
        _thread.wait();
        for (const std::weak_ptr<QPromise<JobOutcome>>& unfinished : _unfinished) {
            const auto promise = unfinished.lock();
            if (promise && !promise->future().isFinished()) {
                promise->start();
                promise->finish();
            }
        }
        _unfinished.clear();
    }

private:
    KeychainThread() = default;

    // Runs `work` on the keychain thread after the work already posted, starting the thread at the first. _mutex held.
    void post(std::function<void()> work)
    {
        if (!_thread.isRunning()) {
            _thread.setObjectName(QStringLiteral("keychain"));
            _context.moveToThread(&_thread);
            _thread.start();
            qAddPostRoutine([] { instance().end(); });
        }
        QMetaObject::invokeMethod(&_context, std::move(work));
    }

    std::mutex _mutex;
    bool _ended = false;
    std::vector<std::weak_ptr<QPromise<JobOutcome>>> _unfinished; // jobs posted, their promises maybe unfinished
    QThread _thread;
    QObject _context; // lives on _thread
};

// Runs a job on the keychain thread to its end. EntryNotFound is left for the caller to judge; every other error is
// thrown.
QCoro::Task<JobOutcome> runJob(std::function<QKeychain::Job*()> make)
{
    auto promise = std::make_shared<QPromise<JobOutcome>>();
    QFutureWatcher<JobOutcome> watcher;
    auto finished = qCoro(&watcher, &QFutureWatcherBase::finished);
    watcher.setFuture(promise->future());
    KeychainThread::instance().run(std::move(make), std::move(promise));
    co_await std::move(finished);
    if (watcher.future().resultCount() == 0)
        throw SecureStoreError(QStringLiteral("OtherError"), QStringLiteral("the keychain was closed"));
    JobOutcome outcome = watcher.future().takeResult();
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw SecureStoreError(errorCode(outcome.error), outcome.errorString);
    co_return outcome;
}

QCoro::Task<QDBusMessage> callSecrets(QDBusMessage message)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw SecureStoreError(QStringLiteral("NoBackendAvailable"), QStringLiteral("no D-Bus session bus"));
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw SecureStoreError(
            QStringLiteral("OtherError"), reply.errorName() + QStringLiteral(": ") + reply.errorMessage());
    co_return reply;
}

QList<QDBusObjectPath> objectPaths(const QVariant& value)
{
    QList<QDBusObjectPath> paths;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> paths;
    else
        paths = value.value<QList<QDBusObjectPath>>();
    return paths;
}

} // namespace

namespace {

using MakeJob = std::function<QKeychain::Job*()>;

MakeJob readJob(const QString& service, const QString& key)
{
    return [service, key] {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        return job;
    };
}

MakeJob writeJob(const QString& service, const QString& key, const QString& value)
{
    return [service, key, value] {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(value);
        return job;
    };
}

MakeJob deleteJob(const QString& service, const QString& key)
{
    return [service, key] {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(key);
        return job;
    };
}

} // namespace

void SecretServiceKeychain::runOnJobThreadForTesting(std::function<void()> work)
{
    KeychainThread::instance().runForTesting(std::move(work));
}

void SecretServiceKeychain::endJobThreadForTesting()
{
    KeychainThread::instance().end();
}

// Each job's maker is a named local: a lambda made inside the co_await's own expression is destroyed twice by GCC 12.
QCoro::Task<std::optional<QString>> SecretServiceKeychain::read(QString service, QString key)
{
    MakeJob make = readJob(service, key);
    const JobOutcome outcome = co_await runJob(std::move(make));
    if (outcome.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(outcome.data);
    if (utf8.hasError())
        throw SecureStoreError(
            kSecureStoreStorageErrorCode, QStringLiteral("parse_error: the stored item is not UTF-8 text"), key);
    co_return text;
}

QCoro::Task<void> SecretServiceKeychain::write(QString service, QString key, QString value)
{
    MakeJob make = writeJob(service, key, value);
    const JobOutcome outcome = co_await runJob(std::move(make));
    if (outcome.error == QKeychain::EntryNotFound)
        throw SecureStoreError(errorCode(outcome.error), outcome.errorString);
}

QCoro::Task<void> SecretServiceKeychain::remove(QString service, QString key)
{
    MakeJob make = deleteJob(service, key);
    co_await runJob(std::move(make));
}

QCoro::Task<bool> SecretServiceKeychain::containsKey(QString service, QString key)
{
    MakeJob make = readJob(service, key);
    const JobOutcome outcome = co_await runJob(std::move(make));
    co_return outcome.error != QKeychain::EntryNotFound;
}

QCoro::Task<void> SecretServiceKeychain::removeAll(QString service)
{
    // QtKeychain deletes one key at a time; the Secret Service itself finds every item of the service.
    QDBusMessage search
        = QDBusMessage::createMethodCall(kSecretsBus, kSecretsPath, kServiceInterface, QStringLiteral("SearchItems"));
    using Attributes = QMap<QString, QString>;
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(registered);
    Attributes attributes{{kSchemaAttribute, kKeychainSchema}, {kServiceAttribute, service}};
    search << QVariant::fromValue(attributes);
    const QDBusMessage found = co_await callSecrets(search);
    QList<QDBusObjectPath> items;
    for (const QVariant& list : found.arguments())
        items += objectPaths(list); // unlocked items, then locked ones

    for (const QDBusObjectPath& item : items) {
        QDBusMessage del
            = QDBusMessage::createMethodCall(kSecretsBus, item.path(), kItemInterface, QStringLiteral("Delete"));
        const QDBusMessage reply = co_await callSecrets(del);
        const QString prompt
            = reply.arguments().isEmpty() ? kNoPrompt : reply.arguments().first().value<QDBusObjectPath>().path();
        if (prompt != kNoPrompt)
            throw SecureStoreError(QStringLiteral("CouldNotDeleteEntry"),
                QStringLiteral("the Secret Service asks for confirmation to delete ") + item.path());
    }
}

} // namespace tavelo
