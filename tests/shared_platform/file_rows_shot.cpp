// Draws a breadcrumb bar over file rows with the system's icons (the host's real handler over the in-process link),
// waits until every row shows its system icon, checks the cache keys against the scale and saves a screenshot.
//   file_rows_shot <out.png>      (QT_SCALE_FACTOR sets the scale)
#include "file_icons.h"
#include "file_type_icon.h"
#include "system_file_icons.h"
#include "tinted_svg_provider.h"

#include "theme/theme_controller.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <iostream>

// Host and app run in one process, joined by a messenger with two ends: the host end answers icon
// requests, and the app end feeds the process-wide cache behind the QML icons. Both ends must be
// in place before the QML is loaded, because the rows ask for icons once they exist. After
// loading, control lies with timers inside the event loop: one polls until the rows are ready and
// then schedules the grab, another ends the run if that never happens. The result travels in the
// exit code, which the last callback passes to the loop.
Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)

using namespace tavelo;

namespace {

// Seven rows cover a directory, lower-case and upper-case extensions, and a name without a dot.
// Each row passes on the extension taken from its name, so "cover.PNG" asks with "PNG" and "no
// extension" with an empty string.
const char* kView = R"(
import QtQuick
import Tavelo.Kit as Kit
import Tavelo.App

Window {
    width: 460; height: 300; visible: true
    color: "white"
    readonly property string folder: "/home/me/Documents/Projects/Quarterly report"
    FileBreadcrumbBar {
        id: bar
        width: parent.width
        rootPath: FilePaths.breadcrumbRoot(folder, "/")
        segments: FilePaths.breadcrumbSegments(folder, "/")
        canGoUp: true
    }
    Column {
        anchors { top: bar.bottom; left: parent.left; right: parent.right; margins: 8 }
        Repeater {
            model: [["Drafts", true], ["report.pdf", false], ["photos.zip", false], ["cover.PNG", false],
                    ["notes.txt", false], ["budget.ods", false], ["no extension", false]]
            delegate: Row {
                required property var modelData
                spacing: 10
                height: 36
                FileTypeIcon {
                    objectName: "rowIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 32; width: 32; height: 32
                    isDirectory: modelData[1]
                    extension: FilePaths.extensionOf(modelData[0])
                    color: Kit.Theme.iconColor
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData[0]; textFormat: Text.PlainText
                    font.pixelSize: 13; color: Kit.Theme.textPrimary
                }
            }
        }
    }
}
)";

} // namespace

// Exit codes tell the failures apart: 1 the QML gave no window, 2 no output path, 3 icons still
// missing at the time limit, 4 a cache key with the wrong size, 5 the image could not be grabbed
// or written.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::cerr << "usage: file_rows_shot <out.png>\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    host::FileIcons::useThemeFallback();
    InProcessMessenger link;
    MethodChannel hostChannel(link.hostSide(), host::FileIcons::kChannel);
    hostChannel.setMethodCallHandler(
        [](const MethodCall& call, const MethodChannel::Reply& reply) { reply(host::FileIcons::handle(call)); });
    shared::SystemFileIcons::install(link.appSide());
    kit::ThemeController::instance()->setMode(kit::ThemeMode::light);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The engine takes ownership of the provider, so it is created with new and not deleted here.
    engine.addImageProvider(shell::TintedSvgProvider::kId, new shell::TintedSvgProvider);
    engine.loadData(kView);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    const QList<shared::FileTypeIcon*> icons = window->contentItem()->findChildren<shared::FileTypeIcon*>();
    // The size in device pixels is rounded up, as an icon must not be smaller than the area it
    // fills: ratio 1.25 gives 40, and ratio 1.1 gives 35.2 and so 36. Subtracting 1e-9 keeps
    // floating-point noise just above a whole number, such as 40.0000000001, from becoming 41.
    const int pixels = int(std::ceil(32 * window->effectiveDevicePixelRatio() - 1e-9));
    int status = 3;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // One row still on its glyph ends this tick, and the next tick looks again.
        for (const shared::FileTypeIcon* icon : icons)
            if (!icon->showsNativeIcon())
                return;
        // Stopping here keeps later ticks from scheduling a second grab during the delay below.
        poll.stop();
        status = 0;
        for (const shared::FileTypeIcon* icon : icons) {
            // The part after "@" is the requested pixel size, so at ratio 2 a key has to end in
            // "@64".
            if (!icon->cacheKey().endsWith(QStringLiteral("@%1").arg(pixels))) {
                std::cerr << "cache key " << icon->cacheKey().toStdString() << " at ratio "
                          << window->effectiveDevicePixelRatio() << "\n";
                status = 4;
            }
        }
        // The icons have been delivered at this point but not necessarily drawn, so the window
        // gets 200 ms to render them before it is grabbed.
        QTimer::singleShot(200, [&] {
            QDir().mkpath(QFileInfo(out).absolutePath());
            const QImage shot = window->grabWindow();
            // A failed grab or save replaces an earlier status 4, since without a picture there is
            // nothing to look at.
            if (shot.isNull() || !shot.save(out))
                status = 5;
            std::cout << "saved " << out.toStdString() << " " << shot.width() << "x" << shot.height() << " icons@"
                      << pixels << "\n";
            app.exit(status);
        });
    });
    poll.start(20);
    // A guard against a hang, not a waited-for limit.
    QTimer::singleShot(20'000, [&] {
        std::cerr << "the system's icons did not all arrive\n";
        app.exit(3);
    });
    return app.exec();
}
