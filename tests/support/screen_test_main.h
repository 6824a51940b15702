#pragma once

// The main() of the screen tests (googletest over Qt Quick views): a QGuiApplication with software rendering and the
// kit's style, a QML binding loop failing the test, screenshots in TAVELO_ARTIFACT_DIR (the given folder unless the
// variable is set). Each program keeps its own Q_IMPORT_QML_PLUGIN lines and calls one of these:
//   int main(int argc, char** argv) { return tavelo::test::runScreenTests(argc, argv, TAVELO_TEST_ARTIFACTS "/x"); }
//   ... { return tavelo::test::runScreenTestsOnXvfb(argc, argv, TAVELO_TEST_ARTIFACTS "/x", g_haveDisplay); }

#include "binding_loop_guard.h"
#include "theme/kit_style.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>

namespace tavelo::test {

namespace detail {

inline int runScreenTestsWithApplication(int argc, char** argv, const char* artifactDir)
{
    if (qEnvironmentVariableIsEmpty("TAVELO_ARTIFACT_DIR"))
        qputenv("TAVELO_ARTIFACT_DIR", artifactDir);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    kit::useKitStyle();
    // A binding loop in a screen fails the test that showed it.
    installBindingLoopGuard([](const QString& message) { ADD_FAILURE() << qPrintable(message); });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace detail

// Offscreen, unless QT_QPA_PLATFORM says otherwise (also when ctest lists the tests).
inline int runScreenTests(int argc, char** argv, const char* artifactDir)
{
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return detail::runScreenTestsWithApplication(argc, argv, artifactDir);
}

// On a private Xvfb (a display number the server picks) for the whole run, for tests that drive the real pointer or
// the X clipboard; `haveDisplay` tells them whether it started (else the run is offscreen and they skip). Listing the
// tests starts no display.
inline int runScreenTestsOnXvfb(int argc, char** argv, const char* artifactDir, bool& haveDisplay)
{
    QStandardPaths::setTestModeEnabled(true);
    QProcess xvfb;
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || QByteArray(argv[i]).startsWith("--gtest_list_tests");
    if (!listing && !QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        int display = -1;
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
        if (xvfb.waitForStarted(10'000) && xvfb.waitForReadyRead(10'000))
            display = xvfb.readLine().trimmed().toInt();
        if (display >= 0) {
            qputenv("DISPLAY", ":" + QByteArray::number(display));
            qputenv("QT_QPA_PLATFORM", "xcb");
            haveDisplay = true;
        }
    }
    if (!haveDisplay)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rc = detail::runScreenTestsWithApplication(argc, argv, artifactDir);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return rc;
}

} // namespace tavelo::test
