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
#include <QStringDecoder>

#include <memory>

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

// Runs a job to its end. EntryNotFound is left for the caller to judge; every other error is thrown.
template <typename Job> QCoro::Task<void> runJob(Job& job)
{
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    auto finished = qCoro(static_cast<QKeychain::Job*>(&job), &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw SecureStoreError(errorCode(job.error()), job.errorString());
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

QCoro::Task<std::optional<QString>> SecretServiceKeychain::read(QString service, QString key)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    co_await runJob(job);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    const QByteArray bytes = job.binaryData();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        throw SecureStoreError(
            kSecureStoreStorageErrorCode, QStringLiteral("parse_error: the stored item is not UTF-8 text"), key);
    co_return text;
}

QCoro::Task<void> SecretServiceKeychain::write(QString service, QString key, QString value)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(key);
    job.setTextData(value);
    co_await runJob(job);
    if (job.error() == QKeychain::EntryNotFound)
        throw SecureStoreError(errorCode(job.error()), job.errorString());
}

QCoro::Task<void> SecretServiceKeychain::remove(QString service, QString key)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(key);
    co_await runJob(job);
}

QCoro::Task<bool> SecretServiceKeychain::containsKey(QString service, QString key)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(key);
    co_await runJob(job);
    co_return job.error() != QKeychain::EntryNotFound;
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
