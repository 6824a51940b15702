// main() of the host's tests: a QGuiApplication (offscreen under ctest), so windows, fonts and icons work; a QML
// binding loop fails the test that showed it.
#include "binding_loop_guard.h"
#include "file_icons.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QStandardPaths>

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // also when ctest lists the tests
    QGuiApplication app(argc, argv);
    tavelo::host::FileIcons::useThemeFallback();
    tavelo::test::installBindingLoopGuard([](const QString& message) { ADD_FAILURE() << qPrintable(message); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
