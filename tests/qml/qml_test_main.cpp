// Runs the kit's Quick Tests (tst_*.qml in this folder) with the kit's QML module imported.
#include <QtQuickTest>

#include "binding_loop_guard.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include "app_update/presentation/update_dialog_presenter.h"
#include "app_update/presentation/update_view_models.h"
#include "english_update_labels.h"
#include "family/tavelo_app_catalog.h"
#include "memory_preference_store.h"
#include "platform/license_registry.h"
#include "theme/kit_style.h"
#include "update_test_backend.h"

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)

namespace {

// What the licence registry gives the viewer: a small fixture or the committed licence file.
QMutex licensesMutex;
QList<tavelo::LicenseEntry> licenses;
QStringList openedUrls;

QList<tavelo::LicenseEntry> fixtureLicenses()
{
    using P = tavelo::LicenseParagraph;
    return {
        {{QStringLiteral("gamma-utils")}, {{QStringLiteral("BSD-3-Clause"), 0}}},
        {{QStringLiteral("alpha-lib"), QStringLiteral("alpha-extra")},
            {{QStringLiteral("MIT License"), 0},
                {QStringLiteral("Permission is hereby granted, free of charge, to any person obtaining a copy."), 0},
                {QStringLiteral("Conditions"), P::kCentred},
                {QStringLiteral("The above copyright notice shall be included."), 2}}},
        {{QStringLiteral("beta-kit")}, {{QStringLiteral("Apache-2.0"), 0}, {QStringLiteral("Licensed under it."), 1}}},
    };
}

} // namespace

// Tools the Quick Tests cannot do from QML.
class TestTools : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Runs a program to its end while this process keeps serving events (another program may read our
    // clipboard meanwhile) and gives its standard output.
    Q_INVOKABLE QString run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        QEventLoop loop;
        connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        process.start(program, arguments);
        if (process.state() != QProcess::NotRunning) {
            loop.exec();
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The licences the next licence viewer reads: "fixture" (three small packages) or "real" (the committed file).
    Q_INVOKABLE void useLicenses(const QString& kind)
    {
        QList<tavelo::LicenseEntry> entries = fixtureLicenses();
        if (kind == u"real") {
            QFile file(QStringLiteral(TAVELO_SOURCE_DIR "/assets/licenses/THIRD_PARTY_LICENSES.txt"));
            entries = file.open(QIODevice::ReadOnly)
                ? tavelo::parseThirdPartyLicenses(QString::fromUtf8(file.readAll()))
                : QList<tavelo::LicenseEntry>{};
        }
        const QMutexLocker lock(&licensesMutex);
        licenses = entries;
    }
    // The links the related-products page handed to the browser, oldest first.
    Q_INVOKABLE QStringList openedLinks() const { return openedUrls; }
    Q_INVOKABLE void clearOpenedLinks() { openedUrls.clear(); }
};

// The update screens' view models for the Quick Tests and the gallery, with English labels.
class UpdateModels : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A bar of a prompt kind ("none", "available", "critical", "downloading", "downloaded", "failed").
    Q_INVOKABLE QVariantMap bar(const QString& kind, bool hasInstaller, double progress = 0.42) const
    {
        using tavelo::kit::UpdatePromptKind;
        static const QStringList kinds = {"none", "available", "critical", "downloading", "downloaded", "failed"};
        const auto promptKind = UpdatePromptKind(std::max(0, int(kinds.indexOf(kind))));
        const tavelo::kit::UpdatePrompt prompt{.kind = promptKind,
            .update = release(promptKind == UpdatePromptKind::critical),
            .progress = progress,
            .errorMessage = QStringLiteral("Checksum verification failed"),
            .installerPath = QStringLiteral("/home/me/Downloads/tavelo-transfer_2.0.0_amd64.deb")};
        return tavelo::kit::updateBarModel(prompt, _labels, hasInstaller).toVariant();
    }

    // A settings card of a status ("unknown", "checking", "upToDate", "updateAvailable", "downloading",
    // "downloaded", "error"), the last check two hours ago.
    Q_INVOKABLE QVariantMap card(const QString& status, bool managed = false, const QString& error = {}) const
    {
        using tavelo::kit::UpdateStatus;
        static const QStringList statuses
            = {"unknown", "checking", "upToDate", "updateAvailable", "downloading", "downloaded", "error"};
        const QDateTime now = QDateTime::currentDateTime();
        tavelo::kit::AppUpdateState state = tavelo::kit::AppUpdateState().copyWith(
            {.status = UpdateStatus(std::max(0, int(statuses.indexOf(status)))),
                .currentVersion = QStringLiteral("1.4.0"),
                .currentBuildNumber = 57,
                .lastCheckedAt = now.addSecs(-2 * 3600),
                .updatesManagedBySystem = managed});
        if (status == "updateAvailable" || status == "downloading" || status == "downloaded")
            state = state.copyWith({.availableUpdate = release(false)});
        if (!error.isEmpty())
            state = state.copyWith({.errorMessage = error});
        return tavelo::kit::updateSettingsCardModel(state, _labels, true, now).toVariant();
    }

private:
    static tavelo::kit::AppVersion release(bool critical)
    {
        tavelo::kit::AppVersion v;
        v.version = QStringLiteral("2.0.0");
        v.releaseName = QStringLiteral("Tavelo Transfer 2.0");
        v.isCritical = critical;
        return v;
    }

    tavelo::kit::UpdateLabels _labels = tavelo::test::englishUpdateLabels();
};

// Update dialogs over a controller whose backend the test answers, in named situations; links the dialogs open are
// recorded in `openedUrls`.
class UpdateDialogFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList openedUrls MEMBER openedUrls)
    Q_PROPERTY(int checks READ checks)

public:
    using QObject::QObject;

    int checks() const { return _backend ? int(_backend->checks.size()) : 0; }

    // "available", "critical", "otherPlatforms", "downloading", "skipped", "savedDeb", "savedPkg".
    Q_INVOKABLE QObject* presenter(const QString& situation)
    {
        _backend = std::make_shared<tavelo::test::TestUpdateBackend>();
        _backend->context = tavelo::test::linuxTestContext();
        auto store = std::make_shared<tavelo::test::MemoryPreferenceStore>();
        if (situation == "skipped")
            store->setString("app_update_dismissed_version", "2.0.0");
        _controller = std::make_unique<tavelo::kit::AppUpdateController>(
            _backend, std::make_shared<tavelo::kit::PreferenceStoreUpdatePreferences>(store), nullptr);
        auto started = _controller->start();
        tavelo::kit::AppVersion v;
        v.version = QStringLiteral("2.0.0");
        v.releasedAt = QDateTime::currentDateTime().addDays(-1);
        v.isCritical = situation == "critical";
        v.releaseNotes = QStringLiteral("## What's new\n\n- Faster transfers\n- [Read more](file:///etc/passwd)\n");
        const QStringList keys = situation == "otherPlatforms"
            ? QStringList{"macos"}
            : QStringList{"linux_deb", "linux_rpm", "linux_appimage"};
        for (const QString& key : keys) {
            tavelo::kit::DownloadInfo info;
            info.platform = key;
            info.url = "https://updates.test/" + key;
            info.filename = "tavelo." + key;
            v.downloads.emplace_back(key, info);
        }
        _backend->lastCheck().resolve(v);
        if (situation == "downloading" || situation.startsWith("saved")) {
            auto download = _controller->download(v.downloads.front().second, QStringLiteral("/home/me/Downloads"));
            _backend->lastDownload().onProgress(0.4);
            if (situation == "savedDeb")
                _backend->lastDownload().result->resolve(QStringLiteral("/home/me/Downloads/tavelo_2.0.0_amd64.deb"));
            if (situation == "savedPkg")
                _backend->lastDownload().result->resolve(QStringLiteral("/home/me/Downloads/Tavelo.pkg"));
        }
        auto* presenter = new tavelo::kit::UpdateDialogPresenter(
            _controller.get(), tavelo::test::englishUpdateLabels(),
            [this](const QUrl& url) { openedUrls << url.toString(); },
            [](QString, QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/home/me/Apps"); },
            this);
        return presenter;
    }

    // Answers the latest check with nothing newer.
    Q_INVOKABLE void answerCheck() { _backend->lastCheck().resolve(std::nullopt); }

    QStringList openedUrls;

private:
    std::shared_ptr<tavelo::test::TestUpdateBackend> _backend;
    std::unique_ptr<tavelo::kit::AppUpdateController> _controller;
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // The tests run with the kit's control style, as the application does.
    void applicationAvailable()
    {
        tavelo::kit::useKitStyle();
        tavelo::LicenseRegistry::instance().addCollector([] {
            const QMutexLocker lock(&licensesMutex);
            return licenses;
        });
        // The related-products page shows the fixture catalog; links are recorded, not opened.
        QFile catalog(QStringLiteral(TAVELO_SOURCE_DIR "/tests/ui_kit/fixtures/family_catalog.json"));
        if (catalog.open(QIODevice::ReadOnly))
            tavelo::kit::TaveloAppCatalog::replaceInstance(tavelo::kit::TaveloAppCatalog::fromJson(catalog.readAll()));
        tavelo::kit::TaveloFamilyQml::setUrlOpener([](const QUrl& url) { openedUrls << url.toString(); });
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        tavelo::test::guardEngine(*engine);
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QString dir = qEnvironmentVariable("TAVELO_ARTIFACT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        engine->rootContext()->setContextProperty(QStringLiteral("artifactDir"), dir);
        engine->rootContext()->setContextProperty(QStringLiteral("tools"), new TestTools(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("updateModels"), new UpdateModels(engine));
        engine->rootContext()->setContextProperty(QStringLiteral("updateDialogs"), new UpdateDialogFixture(engine));
    }
};

// A binding loop printed by any test fails the run.
int main(int argc, char** argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    tavelo::test::installBindingLoopGuard();
    return tavelo::test::failOnBindingLoops(
        quick_test_main_with_setup(argc, argv, "kit_qml", QUICK_TEST_SOURCE_DIR, &setup));
}

#include "qml_test_main.moc"
