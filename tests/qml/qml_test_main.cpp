// Runs the kit's Quick Tests (tst_*.qml in this folder) with the kit's QML module imported.
#include <QtQuickTest>

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include "family/tavelo_app_catalog.h"
#include "platform/license_registry.h"
#include "theme/kit_style.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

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
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QString dir = qEnvironmentVariable("TAVELO_ARTIFACT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        engine->rootContext()->setContextProperty(QStringLiteral("artifactDir"), dir);
        engine->rootContext()->setContextProperty(QStringLiteral("tools"), new TestTools(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(kit_qml, Setup)

#include "qml_test_main.moc"
