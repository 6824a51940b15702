// Runs the kit's Quick Tests (tst_*.qml in this folder) with the kit's QML module imported.
#include <QtQuickTest>

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include "theme/kit_style.h"

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // The tests run with the kit's control style, as the application does.
    void applicationAvailable() { tavelo::kit::useKitStyle(); }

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
