// main() of the USB screen tests: a QGuiApplication (offscreen under ctest) with the kit's, the USB and the shell's
// QML modules and the kit's control style.
#include "binding_loop_guard.h"
#include "theme/kit_style.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_UsbPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin) // the shell's StatusDot
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // also when ctest lists the tests
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); // the same pixels on every machine
    QGuiApplication app(argc, argv);
    tavelo::kit::useKitStyle(); // the standard controls in the kit's look, as in the App
    tavelo::test::installBindingLoopGuard([](const QString& message) { ADD_FAILURE() << qPrintable(message); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
