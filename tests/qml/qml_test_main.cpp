// Runs the kit's Quick Tests (tst_*.qml in this folder) with the kit's QML module imported.
#include <QtQuickTest>

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include "theme/kit_style.h"

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)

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
};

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
        engine->rootContext()->setContextProperty(QStringLiteral("tools"), new TestTools(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(kit_qml, Setup)

#include "qml_test_main.moc"
