// Runs the shell's Quick Tests (tst_*.qml in this folder) against the App's registry over fakes (AppProviders):
// settings in memory (device name "Studio", loaded), a recording transfer service whose active transfers the tests
// set through `fixture`, and the real transfer holder and chip over it.
#include "app_providers.h"
#include "app_qml_engine.h"
#include "run_task.h"

#include <QtQuickTest>

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_TransferPlugin)

using namespace tavelo;
using namespace tavelo::shell;

namespace {

// The registry and everything in it, made anew for each test file.
class Fixture final : public QObject {
    Q_OBJECT
public:
    // A first start (false) or a later one (true); the router goes back to "/".
    Q_INVOKABLE void resetOnboarding(bool completed)
    {
        if (completed)
            app.onboarding.complete();
        else
            app.onboarding.replay();
        app.router.go(QStringLiteral("/"));
    }
    // `count` transfers that move data, read by the holder at once.
    Q_INVOKABLE void setActiveTransfers(int count)
    {
        QList<lan::TransferStatus> active;
        for (int i = 0; i < count; ++i)
            active.append(lan::TransferStatus{.transferId = QStringLiteral("t%1").arg(i),
                .senderName = QStringLiteral("Laptop"),
                .totalSize = 1000,
                .state = lan::TransferState::inProgress,
                .progress = 0.5});
        app.service.activeTransfers = active;
        test::drainEvents(); // the holder subscribes once the event loop has run
        Q_EMIT app.service.activeTransfersChanged();
    }
    Q_INVOKABLE void setLanguage(const QString& language) { app.texts.setLanguage(language); }
    // An offer of `files` files from `sender`, as the engine announces it.
    Q_INVOKABLE void offerTransfer(const QString& transferId, const QString& sender, int files)
    {
        lan::IncomingTransfer offer{.transferId = transferId, .senderName = sender};
        for (int i = 0; i < files; ++i)
            offer.files.append(lan::FileEntry{.relativePath = QStringLiteral("f%1.txt").arg(i), .size = 100});
        offer.totalSize = 100 * files;
        test::drainEvents();
        Q_EMIT app.service.incomingTransfer(offer);
    }
    // Answers the pending offer as the shell will: true accepts, false declines.
    Q_INVOKABLE void answerPending(bool accept)
    {
        test::runTask(accept ? app.transfers.acceptIncoming() : app.transfers.declineIncoming());
    }
    Q_INVOKABLE QStringList transferCalls() const { return app.service.transferCallLines(); }
    // A history of `count` sends ("file<i>.txt" to "Laptop"), newest first, reloaded by the history holder.
    Q_INVOKABLE void setHistory(int count)
    {
        QList<lan::TransferRecord> records;
        for (int i = 0; i < count; ++i)
            records.append(lan::TransferRecord{.id = QStringLiteral("r%1").arg(i),
                .deviceId = QStringLiteral("dev"),
                .deviceName = QStringLiteral("Laptop"),
                .files = {lan::FileEntry{.relativePath = QStringLiteral("file%1.txt").arg(i), .size = 10}},
                .totalBytes = 10,
                .startedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * i)});
        app.service.history = records;
        test::drainEvents();
        Q_EMIT app.service.historyChanged();
    }
    // Holds the history's page loads until releaseHistory() settles them (or lets them through at once).
    Q_INVOKABLE void holdHistory(bool hold)
    {
        if (hold)
            app.service.held.insert(QStringLiteral("getTransferHistory"));
        else
            app.service.held.erase(QStringLiteral("getTransferHistory"));
    }
    Q_INVOKABLE void releaseHistory()
    {
        while (const auto call = app.service.pendingCall(QStringLiteral("getTransferHistory")))
            call->resolve();
    }

    test::AppProviders app;
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        _fixture = std::make_unique<Fixture>();
        test::prepareAppQmlEngine(*engine, _fixture.get());
    }
    void cleanupTestCase() { _fixture.reset(); }

private:
    std::unique_ptr<Fixture> _fixture;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(app_qml, Setup)

#include "app_qml_test_main.moc"
