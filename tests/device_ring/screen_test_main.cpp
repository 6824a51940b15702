// main() of the ring page tests: a QGuiApplication (offscreen under ctest, software rendering) with the kit's
// style and the App's QML modules.
#include "theme/kit_style.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_ClipboardPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_DeviceRingPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_ExplorerPlugin)

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // also when ctest lists the tests
    if (qEnvironmentVariableIsEmpty("TAVELO_ARTIFACT_DIR"))
        qputenv("TAVELO_ARTIFACT_DIR", TAVELO_TEST_ARTIFACTS "/device_ring");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    tavelo::kit::useKitStyle();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
