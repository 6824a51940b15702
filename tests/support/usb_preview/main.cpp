// tavelo-usb-preview: the USB section for every cable device of a sysfs fixture bus and simulated phones, and for
// network peers matched against that bus, on one page, each phone with its mount controls. A test program for
// looking at the section (and taking screenshots of it); it never touches the real USB bus.
//
//   tavelo-usb-preview [--sysfs DIR] [--phone SERIAL=STATE]... [--peer "NAME,OS,ADDRESS"]...
//                      [--storage DIR] [--fake-mount] [--no-auto-mount]
//                      [--theme light|dark] [--language de] [--screenshot FILE]
//   tavelo-usb-preview --explorer [--phone SERIAL=ready|unauthorized] [--storage DIR] [--downloads DIR]
//                      [--theme ...] [--language ...]
//
// STATE is ready (a running simulated phone), unauthorized, busy, heldByOs, noPermission or offline (a phone whose
// connection fails so). Without --phone, one phone of each state is simulated. A ready phone's storage is DIR
// (default: a fresh folder with a few files); its drive mounts with gio (give the program a session bus with
// GVfs), or with --fake-mount in name only. --screenshot saves the page once both polls have answered and quits.
// --explorer shows the Android explorer page of the first phone instead, over a fixture tree (photos whose embedded
// previews are solid red and whose full pictures are blue, assorted kinds, a name with a quote, an empty folder and
// 400 files in one folder; planted in DIR of --storage when that folder does not exist yet). A phone that has not
// accepted the key accepts it when a line arrives on stdin. Copies go to the App's download folder setting, which
// is DIR of --downloads (default: a temporary folder). Each change of the page's state, and the context menu's
// opening and closing, is one "[explorer] ..." line on stderr.
// Closing the window (or Ctrl+Q) unmounts every drive before the program ends, as quitting the App does.
#include "adb_device_simulator.h"
#include "linked_core.h"
#include "simulated_phone.h"
#include "simulated_phones.h"

#include "exif_photo.h"
#include "fake_dav_mount.h"

#include "app_localizations_qml.h"
#include "features/app_settings/app_settings.h"
#include "memory_preference_store.h"
#include "shell/providers.h"
#include "shell/qml_app_settings.h"
#include "shell/tinted_svg_provider.h"
#include "theme/kit_style.h"
#include "tv_kit_localizations_qml.h"
#include "usb/application/android_explorer_providers.h"
#include "usb/application/usb_providers.h"
#include "usb/ui/android_explorer_controller.h"
#include "usb/ui/usb_section.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_UsbPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)

namespace {

using namespace tavelo;
namespace ta = tavelo::adb;
using Phone = ta::test::SimulatedPhone;

const char* const kPage = R"(
import QtQuick
import QtQuick.Window
import Tavelo.Kit
import Tavelo.Usb

Window {
    id: window
    width: 1240
    height: Math.max(400, flow.height + 48)
    visible: true
    color: Theme.pageBackground
    title: "USB section preview"
    Component.onCompleted: Theme.mode = themeMode
    // Ctrl+Q closes the window: the phones are released as when the App quits.
    Shortcut {
        sequence: StandardKey.Quit
        onActivated: window.close()
    }

    Flow {
        id: flow
        x: 24
        y: 24
        width: window.width - 48
        spacing: 16

        Repeater {
            model: cases
            delegate: Rectangle {
                required property var modelData
                objectName: "case_" + index
                required property int index
                width: 380
                height: body.height + 32
                radius: Theme.borderRadiusMd
                color: Theme.surfaceColor
                border.color: Theme.borderColor

                Column {
                    id: body
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12

                    Text {
                        width: parent.width
                        text: modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        color: Theme.textHint
                    }
                    UsbSection {
                        id: section
                        width: parent.width
                        model: modelData.model

                        MountButton {
                            objectName: "mount_" + section.model.mountSerial
                            width: section.width
                            visible: section.model.showMount
                            serial: section.model.mountSerial
                            name: section.model.deviceName
                            cableState: section.model.cableState
                        }
                    }
                }
            }
        }
    }

    // As in the App, the explorer pages belong to the window's root, not to the section that opened them.
    AndroidExplorerHost {
        anchors.fill: parent
    }
}
)";

const char* const kExplorerPage = R"(
import QtQuick
import QtQuick.Window
import Tavelo.Kit
import Tavelo.Usb

Window {
    id: window
    width: 1100
    height: 700
    visible: true
    color: Theme.pageBackground
    title: "Android explorer preview"
    Component.onCompleted: Theme.mode = themeMode
    Shortcut {
        sequence: StandardKey.Quit
        onActivated: window.close()
    }
    TvNotificationHost {
        anchors.fill: parent
        history: false
        spacing: 16
        AndroidExplorerPage {
            objectName: "androidExplorerPage"
            anchors.fill: parent
            focus: true
            serial: explorerSerial
            name: "Simulated phone"
        }
    }
}
)";

// The explorer's fixture tree under `root`.
void plantExplorerFixture(const QString& root)
{
    const auto write = [&](const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(root + QLatin1Char('/') + relative).path());
        QFile f(root + QLatin1Char('/') + relative);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    };
    QImage blue(800, 600, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QImage red(160, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QByteArray photo = tavelo::test::exifPhoto(tavelo::test::jpegOf(blue), tavelo::test::jpegOf(red));
    for (int i = 1; i <= 6; ++i)
        write(QStringLiteral("DCIM/Camera/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), photo);
    write(QStringLiteral("Download/notes.txt"), "A file on the simulated phone.\n");
    write(QStringLiteral("Download/report.pdf"), "%PDF-1.4\n");
    write(QStringLiteral("Download/it's \"quoted\".txt"), "quoted\n");
    write(QStringLiteral("Music/song.mp3"), QByteArray(4096, 'm'));
    write(QStringLiteral("Movies/clip.mp4"), QByteArray(8192, 'v'));
    write(QStringLiteral("Documents/sheet.xlsx"), QByteArray(2048, 's'));
    write(QStringLiteral("Documents/archive.zip"), QByteArray(1024, 'z'));
    QDir().mkpath(root + QStringLiteral("/Empty"));
    for (int i = 0; i < 400; ++i)
        write(QStringLiteral("Many/file_%1.txt").arg(i, 3, 10, QLatin1Char('0')), "n");
}

// One line on stderr each time the explorer's state changes in what a screen test looks for: the folder shown
// (below the root), loading, why the phone is unavailable, the entries, the selection and the details panel.
void logExplorerState(QObject* window)
{
    auto* page = window->findChild<QObject*>(QStringLiteral("androidExplorerPage"));
    auto* explorer = page ? page->property("controller").value<usb::AndroidExplorerController*>() : nullptr;
    if (!explorer)
        return;
    auto last = std::make_shared<QString>();
    QObject::connect(explorer, &usb::AndroidExplorerController::changed, explorer, [explorer, last] {
        const QVariant selected = explorer->selectedEntry();
        const QString line
            = QStringLiteral("[explorer] path=%1 loading=%2 unavailable=\"%3\" entries=%4 "
                             "selected=\"%5\" details=%6")
                  .arg(explorer->path().isEmpty() ? QString()
                                                  : explorer->path().mid(explorer->root().size()) + QLatin1Char('/'))
                  .arg(int(explorer->loading()))
                  .arg(explorer->unavailableTitle())
                  .arg(explorer->entryList().size())
                  .arg(selected.isValid() ? selected.value<usb::AndroidFsEntry>().name() : QString())
                  .arg(int(explorer->detailsOpen()));
        if (line == *last)
            return;
        *last = line;
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    });
    // The context menu opening and closing: "[explorer] menu open" / "[explorer] menu closed". Its visible
    // property's change signal restarts a zero-delay timer (a slot a signal found at run time can reach), which
    // tells the state once the change settled.
    QObject* menu = page->findChild<QObject*>(QStringLiteral("contextMenu"));
    if (!menu)
        return;
    auto* relay = new QTimer(menu);
    relay->setSingleShot(true);
    relay->setInterval(0);
    QObject::connect(relay, &QTimer::timeout, menu, [menu] {
        std::fprintf(stderr, "[explorer] menu %s\n", menu->property("visible").toBool() ? "open" : "closed");
        std::fflush(stderr);
    });
    const QMetaObject* menuMeta = menu->metaObject();
    QObject::connect(menu, menuMeta->property(menuMeta->indexOfProperty("visible")).notifySignal(), relay,
        relay->metaObject()->method(relay->metaObject()->indexOfSlot("start()")));
}

std::optional<Phone::Failure> failureNamed(const QString& name)
{
    static const std::map<QString, Phone::Failure> names{
        {"ready", Phone::Failure::none},
        {"unauthorized", Phone::Failure::unauthorized},
        {"busy", Phone::Failure::busy},
        {"heldByOs", Phone::Failure::heldByOs},
        {"noPermission", Phone::Failure::noPermission},
        {"offline", Phone::Failure::offline},
    };
    const auto it = names.find(name);
    return it == names.end() ? std::nullopt : std::optional(it->second);
}

std::optional<lan::DeviceInfo> peerFrom(const QString& arg)
{
    const QStringList parts = arg.split(QLatin1Char(','));
    if (parts.size() != 3)
        return std::nullopt;
    lan::DeviceInfo peer;
    peer.id = QStringLiteral("peer:") + parts[0];
    peer.name = parts[0];
    peer.deviceType = lan::DeviceType::phone;
    peer.os = lan::enumFromName<lan::DeviceOS>(parts[1].toStdString()).value_or(lan::DeviceOS::unknown);
    peer.ipAddress = parts[2];
    return peer;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    tavelo::kit::useKitStyle();
    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({"sysfs", "The sysfs bus folder to probe.", "dir", QStringLiteral(TAVELO_USB_FIXTURES "/sysfs_bus")});
    cli.addOption({"phone", "A simulated phone SERIAL=STATE (repeatable).", "phone"});
    cli.addOption({"peer", "A network peer \"NAME,OS,ADDRESS\" (repeatable).", "peer"});
    cli.addOption({"theme", "light or dark.", "theme", "light"});
    cli.addOption({"language", "The language of the texts.", "language", "en"});
    cli.addOption({"storage", "The folder that stands in for a ready phone's storage.", "dir"});
    cli.addOption({"fake-mount", "Mount in name only (no gio)."});
    cli.addOption({"no-auto-mount", "As with the setting autoMountUsb off."});
    cli.addOption({"screenshot", "Save the page to this PNG file and quit.", "file"});
    cli.addOption({"explorer", "Show the Android explorer page of the first phone."});
    cli.addOption({"downloads", "The folder files are copied into (the setting).", "dir"});
    cli.process(app);

    const bool explorer = cli.isSet("explorer");
    QStringList phoneArgs = cli.values("phone");
    if (explorer && phoneArgs.isEmpty())
        phoneArgs = {"SIMREADY1=ready"};
    if (phoneArgs.isEmpty())
        phoneArgs = {"SIMREADY1=ready", "SIMAUTH=unauthorized", "SIMBUSY=busy", "SIMLOCK=heldByOs",
            "SIMPERM=noPermission", "SIMOFF=offline"};
    std::vector<std::unique_ptr<ta::test::AdbDeviceSimulator>> simulators;
    std::vector<Phone> phones;
    // The phones as they are once the simulated user accepts this computer's key: each one with a simulator runs.
    std::vector<Phone> accepted;
    for (const QString& arg : phoneArgs) {
        const QString serial = arg.section(QLatin1Char('='), 0, 0);
        const auto failure = failureNamed(arg.section(QLatin1Char('='), 1));
        if (serial.isEmpty() || !failure) {
            std::fprintf(stderr, "bad --phone %s\n", qPrintable(arg));
            return 2;
        }
        if (*failure == Phone::Failure::none || (explorer && simulators.empty())) {
            ta::test::AdbDeviceSimulator::Options options;
            options.storage = "/"; // phone paths are this machine's paths below --storage
            simulators.push_back(std::make_unique<ta::test::AdbDeviceSimulator>(options));
            phones.push_back(*failure == Phone::Failure::none
                    ? Phone::running(serial.toStdString(), simulators.back()->port())
                    : Phone::failing(serial.toStdString(), *failure));
            accepted.push_back(Phone::running(serial.toStdString(), simulators.back()->port()));
        } else {
            phones.push_back(Phone::failing(serial.toStdString(), *failure));
            accepted.push_back(phones.back());
        }
    }
    QList<lan::DeviceInfo> peers;
    for (const QString& arg : cli.values("peer")) {
        const auto peer = peerFrom(arg);
        if (!peer) {
            std::fprintf(stderr, "bad --peer %s\n", qPrintable(arg));
            return 2;
        }
        peers << *peer;
    }

    tavelo::test::wireLinkedCore();
    ta::test::useSimulatedPhones(phones);

    QTemporaryDir keys;
    QTemporaryDir storage;
    QString storageRoot = cli.value("storage");
    if (storageRoot.isEmpty()) {
        storageRoot = storage.filePath(QStringLiteral("sdcard"));
        QDir().mkpath(storageRoot + QStringLiteral("/DCIM/Camera"));
        QDir().mkpath(storageRoot + QStringLiteral("/Download"));
        QFile note(storageRoot + QStringLiteral("/Download/notes.txt"));
        if (note.open(QIODevice::WriteOnly))
            note.write("A file on the simulated phone.\n");
        if (explorer)
            plantExplorerFixture(storageRoot);
    } else if (explorer && !QDir(storageRoot).exists()) {
        plantExplorerFixture(storageRoot); // a screen test looks at the tree afterwards
    }
    usb::UsbProviders providers({
        .probe = std::make_shared<const usb::SysfsUsbProbe>(usb::SysfsUsbProbe::Options{.root = cli.value("sysfs")}),
        .adbClient = std::make_shared<const usb::AdbClient>(keys.path()),
    });
    std::shared_ptr<usb::DavMount> mounter;
    if (cli.isSet("fake-mount"))
        mounter = std::make_shared<tavelo::test::FakeDavMount>();
    const bool autoMount = !cli.isSet("no-auto-mount");
    usb::AndroidExplorerProviders explorers({
        .usb = &providers,
        .mounter = mounter,
        .storageRoot = QDir(storageRoot).absolutePath(),
        .autoMountUsb = [autoMount] { return autoMount; },
    });
    usb::AndroidExplorerProviders::install(&explorers);
    QObject::connect(&explorers, &usb::AndroidExplorerProviders::explorerRequested,
        [](const QString& serial) { std::fprintf(stderr, "explorer requested for %s\n", qPrintable(serial)); });

    // The App's registry for the screens: its texts in the chosen language and its settings, whose download folder
    // setting (--downloads, else a temporary folder) is where the explorer copies files.
    QTemporaryDir previewDownloads;
    const QString downloadFolder = cli.isSet("downloads") ? cli.value("downloads") : previewDownloads.path();
    shell::SettingsNotifier settings(
        std::make_shared<tavelo::test::MemoryPreferenceStore>(), QStringLiteral("preview"));
    settings.load();
    settings.setDownloadDir(downloadFolder);
    shell::QmlAppSettings qmlSettings(settings);
    l10n::AppLocalizationsQml texts;
    texts.setLanguage(cli.value("language"));
    l10n::TvKitLocalizationsQml kitTexts;
    kitTexts.setLanguage(cli.value("language"));
    shell::Providers appProviders({.settings = &qmlSettings, .texts = &texts, .kitTexts = &kitTexts});
    shell::Providers::install(&appProviders);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(shell::TintedSvgProvider::kId, new shell::TintedSvgProvider);
    const auto refresh = [&] {
        const auto usbDevices = providers.usbDevicesProvider();
        if (!usbDevices || !providers.adbDevicesProvider())
            return false;
        QVariantList cases;
        const auto add = [&](const QString& title, const usb::UsbSection& section) {
            auto* model = new usb::UsbSectionModel(&engine);
            model->setLanguage(cli.value("language"));
            model->setSection(section);
            cases << QVariantMap{{"title", title}, {"model", QVariant::fromValue(model)}};
        };
        for (const usb::CableDevice& cable : providers.cableDevicesProvider())
            add(QStringLiteral("%1 · %2 · %3").arg(cable.displayName(), cable.id(), usb::enumName(cable.state)),
                usb::UsbSection::forCableDevice(cable));
        for (const lan::DeviceInfo& peer : peers) {
            const usb::UsbMatch match = usb::matchUsbDevice(peer, *usbDevices);
            add(QStringLiteral("Peer %1 (%2, %3) · %4 candidate(s)")
                    .arg(peer.name, QString::fromLatin1(lan::enumName(peer.os).data()), peer.ipAddress)
                    .arg(match.candidates),
                usb::UsbSection::forPeer(match, peer));
        }
        engine.rootContext()->setContextProperty(QStringLiteral("cases"), cases);
        engine.rootContext()->setContextProperty(
            QStringLiteral("themeMode"), cli.value("theme") == QLatin1String("dark") ? 2 : 1);
        return true;
    };

    if (explorer) {
        // A line on stdin: the simulated user accepts this computer's key on the phone. The end of stdin (a closed
        // or empty input) accepts nothing.
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, &app, [&, input] {
            char buffer[256];
            const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                input->setEnabled(false);
                return;
            }
            if (std::memchr(buffer, '\n', std::size_t(got)) == nullptr)
                return;
            ta::test::useSimulatedPhones(accepted);
            std::fprintf(stderr, "the phone accepted this computer\n");
        });
        engine.rootContext()->setContextProperty(
            QStringLiteral("explorerSerial"), phoneArgs.front().section(QLatin1Char('='), 0, 0));
        engine.rootContext()->setContextProperty(
            QStringLiteral("themeMode"), cli.value("theme") == QLatin1String("dark") ? 2 : 1);
        std::fprintf(stderr, "copies go to %s\n", qPrintable(downloadFolder));
        engine.loadData(kExplorerPage);
        if (engine.rootObjects().isEmpty())
            return 1;
        logExplorerState(engine.rootObjects().front());
        if (cli.isSet("screenshot")) {
            auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
            QTimer::singleShot(2500, window, [&, window] {
                const bool saved = window->grabWindow().save(cli.value("screenshot"));
                QCoreApplication::exit(saved ? 0 : 1);
            });
        }
    }

    bool shown = explorer;
    const auto showWhenReady = [&] {
        if (shown || !refresh())
            return;
        shown = true;
        engine.loadData(kPage);
        if (engine.rootObjects().isEmpty())
            QCoreApplication::exit(1);
        if (cli.isSet("screenshot")) {
            auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().front());
            QTimer::singleShot(800, window, [&, window] {
                const bool saved = window->grabWindow().save(cli.value("screenshot"));
                std::fprintf(
                    stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(cli.value("screenshot")));
                QCoreApplication::exit(saved ? 0 : 1);
            });
        }
    };
    QObject::connect(&providers, &usb::UsbProviders::cableDevicesChanged, &app, showWhenReady);
    providers.cableDevicesProvider();

    const int code = app.exec();
    // Closing the window releases every phone as the App does: no drive stays mounted.
    bool released = false;
    auto release = [](usb::AndroidExplorerProviders& e, bool& done) -> QCoro::Task<void> {
        co_await e.releaseUsbDevices();
        done = true;
        QCoreApplication::exit(0);
    };
    auto releasing = release(explorers, released);
    if (!released)
        app.exec();
    engine.clearComponentCache();
    ta::test::removeSimulatedPhone();
    return code;
}
