// Runs the kit's Quick Tests (tst_*.qml in this folder) with the kit's QML module imported.
#include <QtQuickTest>

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        const QString dir = qEnvironmentVariable("TAVELO_ARTIFACT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        engine->rootContext()->setContextProperty(QStringLiteral("artifactDir"), dir);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(kit_qml, Setup)

#include "qml_test_main.moc"
