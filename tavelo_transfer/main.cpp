// The App library's start-up: the steps of runStartup() over the real window, channels, preferences and
// transfer service, and the plain error window of a start-up that fails.
#include "app_entry.h"
#include "app_localizations.h"
#include "app_localizations_qml.h"
#include "bridge/core_library.h"
#include "features/app_settings/app_settings.h"
#include "features/app_settings/theme.h"
#include "features/app_update/app_update_providers.h"
#include "features/clipboard/clipboard_notifier.h"
#include "features/clipboard/text_messages_notifier.h"
#include "features/clipboard/ui/clipboard_views.h"
#include "features/device_ring/cable_ring.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/device_ring/pairing/pairing_request_provider.h"
#include "features/device_ring/pairing/pairing_views.h"
#include "features/device_ring/panels/ring_panel_views.h"
#include "features/device_ring/ring_transfers_holder.h"
#include "features/device_ring/ring_view_options.h"
#include "features/device_ring/ui/device_ring_page.h"
#include "features/file_explorer/file_explorer_notifier.h"
#include "features/history/history_notifier.h"
#include "features/legal/legal_documents.h"
#include "features/legal/legal_views.h"
#include "features/sharing/sharing_notifier.h"
#include "features/sharing/ui/sharing_views.h"
#include "features/transfer/transfer_notifier.h"
#include "notifications/app_notification.h"
#include "platform/app_paths.h"
#include "platform/clock.h"
#include "platform/desktop_notifications.h"
#include "platform/heap_tuning.h"
#include "platform/host_environment.h"
#include "platform/license_registry.h"
#include "platform/session_bus_guard.h"
#include "platform/system_clipboard.h"
#include "platform/url_opener.h"
#include "services/service_shutdown.h"
#include "shared/platform/flatpak.h"
#include "shared/platform/open_path.h"
#include "shared/platform/system_file_icons.h"
#include "shell/app_quit.h"
#include "shell/app_version.h"
#include "shell/appearance_binding.h"
#include "shell/folder_picker.h"
#include "shell/incoming_alert_provider.h"
#include "shell/keyring_wait_watch.h"
#include "shell/lan_startup.h"
#include "shell/main_window.h"
#include "shell/nav_item.h"
#include "shell/open_files_host.h"
#include "shell/open_files_service.h"
#include "shell/providers.h"
#include "shell/qml_app_settings.h"
#include "shell/router.h"
#include "shell/section_theme.h"
#include "shell/settings_service_binding.h"
#include "shell/startup.h"
#include "shell/tinted_svg_provider.h"
#include "shell/ui_probe.h"
#include "shell/visibility_window.h"
#include "shell/window_geometry.h"
#include "tavelo_shell_log.h"
#include "tavelo_version.h"
#include "theme/kit_style.h"
#include "theme/quick_dialog_theme.h"
#include "theme/system_appearance.h"
#include "theme/theme_controller.h"
#include "tv_kit_localizations_qml.h"
#include "usb/application/android_explorer_providers.h"
#include "usb/application/usb_providers.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_TransferPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_ClipboardPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_SharingPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_DeviceRingPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_ExplorerPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppUpdatePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_LegalPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AboutPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_PairingPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_UsbPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_RingPanelsPlugin)

namespace tavelo {

namespace {

bool g_blockedSessionBus = false;

// Runs as the library loads, before its static objects (a priority ahead of theirs) and the host's: one of them could
// reach the session bus, and without a bus D-Bus would launch one on the display that outlives the program.
__attribute__((constructor(101))) void guardSessionBusAtLoad()
{
    g_blockedSessionBus = noPrivateSessionBus();
}

constexpr QSize kMinimumWindowSize{900, 600};
const QString kWindowTitle = QStringLiteral("Tavelo Transfer");
constexpr int kRevealFallbackMs = 5000;
// The views are built once the splash is on screen, or after this long when no frame comes.
constexpr std::chrono::milliseconds kLaunchFrameLimit{1000};
// How long the views wait for the frame that draws the renderer's warm-up layer, which a shown window draws within
// milliseconds.
constexpr std::chrono::milliseconds kRendererWarmLimit{100};

// Calls `swapped` at the swap of the first frame whose sync begins after this call, that is the first frame that
// draws the scene as it is now; a frame that the render thread is still drawing does not count. On the render
// thread when the render loop has one.
void atSwapOfFirstFrameFromNow(QQuickWindow& window, QObject* context, std::function<void()> swapped)
{
    // A sync runs while the main thread waits for it, so none is under way during this call; the swap that follows
    // the next sync is that frame's.
    QObject::connect(
        &window, &QQuickWindow::afterSynchronizing, context,
        [&window, context, swapped = std::move(swapped)]() mutable {
            QObject::connect(&window, &QQuickWindow::frameSwapped, context, std::move(swapped),
                static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
        },
        static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
}

QEvent::Type warmRendererEvent()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

const char* const kErrorWindowQml = R"(
import QtQuick
import QtQuick.Window
import QtQuick.Controls
Window {
    id: win
    property string reason
    title: "Tavelo Transfer"
    width: 560
    height: 220
    visible: true
    color: "#F7F8FA"
    Column {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        Text {
            width: parent.width
            text: "Tavelo Transfer could not start."
            font.pixelSize: 16
            font.bold: true
            color: "#1E1F22"
        }
        Text {
            width: parent.width
            text: win.reason
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "#5C6370"
        }
        Button {
            text: "Quit"
            onClicked: win.close()
        }
    }
}
)";

// The engine that makes every view, with the App's image providers (the kit's style is chosen by startWarmup()).
std::unique_ptr<QQmlEngine> makeEngine(BinaryMessenger& messenger)
{
    auto engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->addImageProvider(shell::TintedSvgProvider::kId, new shell::TintedSvgProvider);
    shared::SystemFileIcons::install(messenger);
    return engine;
}

// The QML modules of the App's pages: Qt Quick's that they import (themselves or through the kit's style) and the
// App's own. Importing them is most of the first page's load: their plugins are loaded and their types registered.
const QByteArray kModuleImports = QByteArrayLiteral("import QtQuick\n"
                                                    "import QtQuick.Window\n"
                                                    "import QtQuick.Controls\n"
                                                    "import QtQuick.Controls.Basic\n"
                                                    "import QtQuick.Controls.impl\n"
                                                    "import QtQuick.Templates\n"
                                                    "import QtQuick.Layouts\n"
                                                    "import QtQuick.Dialogs\n"
                                                    "import Tavelo.Kit\n"
                                                    "import Tavelo.Style\n"
                                                    "import Tavelo.App\n"
                                                    "import Tavelo.Settings\n"
                                                    "import Tavelo.Transfer\n"
                                                    "import Tavelo.Clipboard\n"
                                                    "import Tavelo.Sharing\n"
                                                    "import Tavelo.Onboarding\n"
                                                    "import Tavelo.DeviceRing\n"
                                                    "import Tavelo.Explorer\n"
                                                    "import Tavelo.AppUpdate\n"
                                                    "import Tavelo.Legal\n"
                                                    "import Tavelo.About\n"
                                                    "import Tavelo.Pairing\n"
                                                    "import Tavelo.Usb\n"
                                                    "import Tavelo.RingPanels\n"
                                                    "QtObject {}\n");

// Imports every module into `engine` now, from the calling thread. A module that does not import (renamed, gone) is
// logged here as well as by the pages that import it.
void importModules(QQmlEngine& engine, const char* what)
{
    QQmlComponent imports(&engine);
    imports.setData(kModuleImports, QUrl(QStringLiteral("qrc:/tavelo/module-imports.qml")));
    if (imports.isError())
        qCWarning(lcTaveloShell).noquote()
            << "[Startup]" << what << "a QML module did not import:" << imports.errorString().trimmed();
}

// A thread of its own does, for the whole process, what start-up needs next while the main thread makes the window
// (mostly loading the GL driver): the modules are imported once by a throwaway engine (their plugins load and their
// types are registered), then the TLS backend is set up (its plugins and OpenSSL), which the transfer service's
// certificate needs right after the splash.
std::unique_ptr<QThread> startWarmup()
{
    // The first import of Qt Quick Controls fixes the style for the whole process: it is chosen before that.
    kit::useKitStyle();
    std::unique_ptr<QThread> thread(QThread::create([] {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        importModules(engine, "warm-up,");
        (void)QSslSocket::supportsSsl();
    }));
    thread->setObjectName(QStringLiteral("warm-up"));
    thread->start();
    return thread;
}

// What start-up begins before the main window exists: the warm-up and the engine. Once the window is made,
// preloadFirstPage() has the first page's QML (the root, and the shell with the device ring and its panel, or the
// onboarding) read and compiled on the engine's loader thread while the main thread draws the splash; the views made
// later find it compiled. Nothing is created here.
struct EarlyStart {
    explicit EarlyStart(BinaryMessenger& messenger)
        : warmup(startWarmup())
        , engine(makeEngine(messenger))
    {
    }

    void preloadFirstPage()
    {
        // The engine's loader thread waits for a turn of the main thread at the first import of each module with a
        // plugin (the plugin sets itself up for the engine there), and the main thread has none to give while it
        // draws the splash's first frame. Imported here first (quick once the warm-up registered them), the first
        // page's modules are set up, and the loader goes through the page without waiting.
        importModules(*engine, "engine set-up,");
        const QUrl root = shell::Pages::address(shell::Pages::Root);
        QList<QUrl> first{root};
        SettingsPreferenceStore prefs;
        if (shell::OnboardingNotifier::readStored(prefs))
            first << root.resolved(QUrl(QStringLiteral("AppShell.qml")))
                  << shell::Pages::address(shell::Pages::DeviceRing) << shell::Pages::address(shell::Pages::RingPanel)
                  << shell::Pages::address(shell::Pages::UpdateBar);
        else
            first << shell::Pages::address(shell::Pages::Onboarding);
        for (const QUrl& url : first)
            preloaded.push_back(std::make_unique<QQmlComponent>(engine.get(), url, QQmlComponent::Asynchronous));
    }

    ~EarlyStart()
    {
        if (warmup)
            warmup->wait();
    }

    std::unique_ptr<QThread> warmup; // done long before the window is drawn; waited for only by whoever ends it
    std::unique_ptr<QQmlEngine> engine;
    std::vector<std::unique_ptr<QQmlComponent>> preloaded; // kept until the engine goes
};

// What appPrepare() began, until appMain() takes it.
std::unique_ptr<EarlyStart>& preparedStart()
{
    static std::unique_ptr<EarlyStart> prepared;
    return prepared;
}

// Owns everything that start-up creates; lives until appShutdown() (or the application object) ends it.
class AppRuntime final : public QObject, private shell::StartupSteps {
public:
    explicit AppRuntime(const HostContext& host)
        : QObject(QCoreApplication::instance())
        , _host(host)
        , _env(HostEnvironment::system())
        , _appWindow(host.window)
        , _ops(_appWindow, *host.messenger)
        , _mainWindow(_ops)
        , _openFiles(*host.messenger)
        , _launchFrame(kLaunchFrameLimit)
    {
        // A keyring prompt nobody answers would hold the splash at "Starting up" until the store's limit: the
        // splash says what it waits for instead.
        auto watch = std::make_shared<shell::KeyringWaitWatch>();
        connect(watch.get(), &shell::KeyringWaitWatch::waitingChanged, this,
            [this](bool waiting) { _ops.sayKeyringWait(waiting); });
        // The identity's items are asked for now that the window is up (so that an unlock prompt comes above it):
        // the keychain's thread has their answers long before the splash's first frame is drawn.
        _secureStore = shell::prefetchingSecureStore(
            shell::watchedSecureStore(shell::systemSecureStore(), watch), shell::startupSecureStoreKeys());
        std::unique_ptr<EarlyStart> early = std::exchange(preparedStart(), nullptr);
        if (!early)
            early = std::make_unique<EarlyStart>(*host.messenger);
        early->preloadFirstPage();
        _engine = std::move(early->engine);
        _preloaded = std::move(early->preloaded);
        _warmup = std::move(early->warmup);
        // Made before the window's first expose, so that its first frame is seen; from the render thread when the
        // render loop has one, hence queued.
        if (_host.window) {
            connect(_host.window, &QQuickWindow::frameSwapped, &_launchFrame, &shell::LaunchFrameGate::open,
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
            // Posted from the render thread, ahead of what waits in the main thread's queue (the keyring's answers
            // among it): the sooner the warm-up layer is in, the sooner its frame comes.
            connect(
                _host.window, &QQuickWindow::frameSwapped, this,
                [this] { QCoreApplication::postEvent(this, new QEvent(warmRendererEvent()), Qt::HighEventPriority); },
                static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
        } else
            _launchFrame.open();
    }

    ~AppRuntime() override
    {
        // The views go before the engine that made them.
        delete _root.data();
        if (_warmup)
            _warmup->wait();
    }

    void start() { _run.emplace(run()); }

    bool event(QEvent* event) override
    {
        if (event->type() != warmRendererEvent())
            return QObject::event(event);
        warmRenderer(*_host.window);
        return true;
    }

    // The quit of a closed window, asked for without a click (SIGTERM, SIGINT).
    void requestQuit()
    {
        if (_errorWindow) {
            _errorWindow->close();
            return;
        }
        if (!_quit) {
            // Start-up has not reached the views: nothing is running that needs releasing or saving.
            qCInfo(lcTaveloShell) << "[Quit] exiting during start-up";
            QCoreApplication::exit(0);
            return;
        }
        // Closing the window starts the quit (the event filter below); a window closed already has started it.
        if (_host.window && _host.window->isVisible())
            _host.window->close();
        _quit->request();
    }

private:
    QCoro::Task<void> run()
    {
        try {
            co_await shell::runStartup(*this, _host.arguments);
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
        } catch (...) {
            fail(QStringLiteral("unknown error"));
        }
    }

    void listenForReveal() override { _mainWindow.listenForReveal(*_host.messenger); }

    QCoro::Task<void> startOpenFiles(QStringList arguments) override { return _openFiles.start(std::move(arguments)); }

    void registerNativeCoreLicenses() override
    {
        tavelo::registerNativeCoreLicenses(
            LicenseRegistry::instance(), appAssetPath(QStringLiteral("assets/licenses/THIRD_PARTY_LICENSES.txt")));
    }

    QCoro::Task<void> initializeNativeCore() override
    {
        // Never fails: without the native core every native call fails and its caller falls back.
        bridge::core_library::loadNativeCore(QCoreApplication::applicationFilePath());
        co_return;
    }

    void resolveVersion() override
    {
        shell::AppVersion::resolve(QString::fromLatin1(kVersion), QString::fromLatin1(kBuildNumber));
    }

    std::shared_ptr<PreferenceStore> openPreferences() override { return std::make_shared<SettingsPreferenceStore>(); }

    void initializeWindow(PreferenceStore&) override
    {
        _appWindow.setMinimumSize(kMinimumWindowSize);
        _appWindow.setTitle(kWindowTitle);
    }

    QCoro::Task<lan::TransferService*> startTransferService(std::shared_ptr<PreferenceStore> prefs) override
    {
        _service = co_await shell::startTransferService(std::move(prefs), _env, std::move(_secureStore));
        co_return _service.get();
    }

    bool readOnboardingFlag(PreferenceStore& prefs) override { return shell::OnboardingNotifier::readStored(prefs); }

    void loadSettings(std::shared_ptr<PreferenceStore> prefs) override
    {
        _prefs = prefs;
        _settings = std::make_unique<shell::SettingsNotifier>(std::move(prefs), _env.hostName);
        _settings->load();
    }

    // The steps before this one (the native core, the preferences, the keyring's identity) ran while the splash's
    // first frame was drawn; the views wait for that frame.
    QCoro::Task<void> awaitLaunchFrame() override
    {
        co_await _launchFrame.opened();
        if (_rendererWarmed)
            co_await _rendererWarmed->opened();
    }

    // The shell's first frame would make and compile the renderer's programs for its texts, rounded rectangles,
    // glyphs and clips itself. A layer with one of each, put under the splash once the splash's first frame is on
    // screen, has the render thread draw it and make those programs while the main thread makes the views. The
    // views wait for that frame's sync only: after it the render thread has what it draws, and the layer goes.
    void warmRenderer(QQuickWindow& window)
    {
        if (_root)
            return;
        QQmlComponent component(_engine.get(), shell::Pages::address(shell::Pages::RendererWarmup));
        auto* layer = qobject_cast<QQuickItem*>(component.create());
        if (!layer) {
            qCWarning(lcTaveloShell).noquote()
                << "the renderer's warm-up layer did not load:" << component.errorString();
            return;
        }
        _rendererWarmed.emplace(kRendererWarmLimit);
        connect(&window, &QQuickWindow::afterSynchronizing, &*_rendererWarmed, &shell::LaunchFrameGate::open,
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        // Before the views are made (connected before start-up awaits the gate), and also when start-up stalls
        // before them: the window never shows the layer.
        connect(
            &*_rendererWarmed, &shell::LaunchFrameGate::gateOpened, this, [this] { delete _rendererWarmup.data(); });
        QQuickItem* content = window.contentItem();
        layer->setParent(content);
        layer->setParentItem(content);
        layer->setZ(-2); // under the splash
        _rendererWarmup = layer;
        // Drawn now, ahead of the steps before the views, not after the platform's pause for gathering updates.
        QCoreApplication::postEvent(&window, new QEvent(QEvent::UpdateRequest), Qt::HighEventPriority);
    }

    void startUi(const shell::StartupOverrides& overrides) override
    {
        _overrides = overrides;
        _onboarding = std::make_unique<shell::OnboardingNotifier>(_prefs, overrides.onboardingSeed);
        QQuickWindow* window = _host.window;
        if (!window)
            return;
        buildState(*overrides.transferService);
        if (!loadRootView(*window))
            throw std::runtime_error("the application's views could not be loaded");
        _geometry = std::make_unique<shell::WindowGeometrySaver>(*window, _prefs);
        _probe = shell::UiProbe::fromEnvironment(*window);
        kit::followThemeInQuickDialogs(*window);
        // The release ends the transfers, unmounts every phone's drive (at most kUnmountLimit in all), then closes ADB.
        _quit = std::make_unique<shell::AppQuit>([this] { return releaseAtQuit(); },
            [this] {
                if (_geometry)
                    _geometry->saveNow();
            },
            [] { QCoreApplication::exit(0); },
            usb::AndroidExplorerProviders::kUnmountLimit + shell::AppQuit::kReleaseLimit);
        // Closing the window quits through the release and the save, not at once.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        window->installEventFilter(this);
        connect(_engine.get(), &QQmlEngine::quit, this, [this] { _quit->request(); });
        // Written from the frame's own swap (the render thread, when the render loop has one), before anything
        // that runs after the first frame. Not a frame the render thread was still drawing when the views came.
        atSwapOfFirstFrameFromNow(*window, this, [this] {
            qCInfo(lcTaveloShell) << "[Shell] first frame";
            QMetaObject::invokeMethod(
                this, [this] { _mainWindow.revealAtStartup(); }, Qt::QueuedConnection);
        });
        window->update();
    }

    // Ends the transfers under way with their records and resume state, then unmounts the phones' drives and closes
    // every ADB connection.
    QCoro::Task<void> releaseAtQuit()
    {
        if (_service)
            co_await lan::disposeTransferService(*_service);
        co_await _explorers->releaseUsbDevices();
    }

    // The long-lived objects behind the views, and the registry that hands them to QML.
    void buildState(lan::TransferService& service)
    {
        // The process-wide controller, which the views also read as `Theme`.
        kit::ThemeController& theme = *kit::ThemeController::instance();
        installAppTheme(theme);
        _texts = std::make_unique<l10n::AppLocalizationsQml>();
        _kitTexts = std::make_unique<l10n::TvKitLocalizationsQml>();
        _appearance = std::make_unique<shell::AppearanceBinding>(
            *_settings, theme, [this](const QString& language) { applyLanguage(language); });
        _everyone = std::make_unique<shell::EveryoneWindow>(
            SystemClock::instance(), _steadyClock, [this](bool value) { _settings->setVisiblePairedOnly(value); });
        _binding = std::make_unique<shell::SettingsServiceBinding>(*_settings, *_everyone, service);
        _router = std::make_unique<shell::Router>([onboarding = _onboarding.get()](const QString& path) {
            return shell::onboardingRedirect(onboarding->completed(), path);
        });
        _sidebar = std::make_unique<shell::SidebarExpandedNotifier>();
        _qmlSettings = std::make_unique<shell::QmlAppSettings>(*_settings);
        _tones = std::make_unique<TransferThemeTones>(&theme);
        _sectionThemes = std::make_unique<shell::SectionThemes>(theme);
        _motion.reset(kit::makeSystemMotion(nullptr));
        _transfers = std::make_unique<transfer::TransferNotifier>(service);
        _history = std::make_unique<history::HistoryNotifier>(service);
        // The file explorer's holder: made once, kept until the application ends, so its folders, selection and
        // running operations outlive the page.
        _explorer = std::make_unique<explorer::FileExplorerNotifier>(service);
        // The device ring's notifier
        _ring = std::make_unique<ring::DeviceRingNotifier>(service);
        // Whatever nothing on the desktop could open is told in a notice with the path or address to copy.
        const auto reportOpenFailure = [this](const QString& target) {
            const auto texts = _texts->texts();
            kit::AppNotification::error(texts->openFailedTitle(), target,
                {kit::TvNotificationAction{texts->commonCopy(), [target] {
                                               if (QClipboard* clipboard = QGuiApplication::clipboard())
                                                   clipboard->setText(target);
                                           }}});
        };
        shared::setOpenFailureReporter(reportOpenFailure);
        _urlOpener = std::make_unique<DesktopUrlOpener>(
            [reportOpenFailure](const QUrl& url) { reportOpenFailure(url.toDisplayString()); });
        _folderPicker = std::make_unique<shell::DialogFolderPicker>();
        // The updater: its controller over portalUrl, the bar and card, the update notification.
        _appUpdate = std::make_unique<app_update::AppUpdateProviders>(app_update::AppUpdateProviders::Options{
            .settings = _settings.get(),
            .texts = _texts.get(),
            .store = _prefs,
            .notifications = sessionBusNotifications(),
            .urlOpener = _urlOpener.get(),
            .folderPicker = _folderPicker.get(),
            .reveal = [this] { auto revealing = _mainWindow.reveal(); },
            .startupVersion = shell::AppVersion::version(),
            .startupBuildNumber = shell::AppVersion::buildNumber(),
        });
        _providers = std::make_unique<shell::Providers>(shell::Providers::Parts{
            .service = &service,
            .settings = _qmlSettings.get(),
            .onboarding = _onboarding.get(),
            .router = _router.get(),
            .everyoneWindow = _everyone.get(),
            .sidebar = _sidebar.get(),
            .texts = _texts.get(),
            .kitTexts = _kitTexts.get(),
            .appearance = _appearance.get(),
            .tones = _tones.get(),
            .sectionThemes = _sectionThemes.get(),
            .motion = _motion.get(),
            .transfers = _transfers.get(),
            .history = _history.get(),
            .ring = _ring.get(),
            .explorer = _explorer.get(),
            .folderPicker = _folderPicker.get(),
            .appUpdate = _appUpdate.get(),
            .urlOpener = _urlOpener.get(),
        });
        _legalDocuments = std::make_unique<legal::LegalDocuments>(
            std::make_shared<legal::LegalDocumentService>(appAssetPath(QString())), _settings.get(), _texts.get());
        legal::LegalViews::install(_legalDocuments.get());
        _providers->pageRegistry().registerSlot(
            QStringLiteral("updateBar"), shell::Pages::address(shell::Pages::UpdateBar));
        _providers->pageRegistry().registerSlot(
            QStringLiteral("transferCountChip"), shell::Pages::address(shell::Pages::TransferCountChip));
        _providers->pageRegistry().registerPage(
            QStringLiteral("/transfers"), shell::Pages::address(shell::Pages::TransferDashboard));
        shell::Providers::install(_providers.get());
        _providers->pageRegistry().registerPage(
            QStringLiteral("/settings"), shell::Pages::address(shell::Pages::Settings));

        // Incoming-request alerts: system notifications on the session bus (set up after the shell's first frame),
        // the window raised through MainWindow. Files opened with the application go to the root's slot.
        _notifications = std::make_shared<FreedesktopNotifications>(QDBusConnection::sessionBus());
        auto alertWindow = std::make_unique<shell::WindowManagerAlertWindow>(_host.window, _mainWindow);
        auto notifier = std::make_unique<shell::LocalNotificationAlertNotifier>(_notifications, *alertWindow);
        _alerts = std::make_unique<shell::IncomingAlertProvider>(
            std::move(notifier), std::move(alertWindow), [this] { return _settings->state().bringToFrontOnRequest; });
        shell::IncomingAlertProvider::install(_alerts.get());
        _providers->postFrameSteps().add([this] { (void)_alerts->notifier().initialize(); });
        shell::OpenFilesOffers::install({.service = &_openFiles, .reveal = [this] { (void)_mainWindow.reveal(); }});
        _providers->pageRegistry().registerSlot(
            QStringLiteral("openFilesHost"), shell::Pages::address(shell::Pages::OpenFilesHost));

        // Texts, the clipboard and shared folders.
        _clipboard = std::make_unique<clipboard::ClipboardNotifier>(service, *_settings, desktopClipboard());
        _textMessages = std::make_unique<clipboard::TextMessagesNotifier>(service);
        clipboard::announceReceivedTexts(*_textMessages, {.clipboard = desktopClipboard(), .openUrl = {}});
        clipboard::ClipboardViews::install(_clipboard.get(), _textMessages.get());
        _sharing = std::make_unique<sharing::SharingNotifier>(service);
        sharing::SharingViews::install(_sharing.get(), &service);
        _providers->pageRegistry().registerPage(
            QStringLiteral("/clipboard"), shell::Pages::address(shell::Pages::Clipboard));
        _providers->pageRegistry().registerPage(
            QStringLiteral("/sharing"), shell::Pages::address(shell::Pages::Sharing));
        _providers->pageRegistry().registerPage(
            QStringLiteral("/explorer"), shell::Pages::address(shell::Pages::Explorer));
        _providers->pageRegistry().registerPage(
            QStringLiteral("/onboarding"), shell::Pages::address(shell::Pages::Onboarding));
        // Pairing from either side: the waiting dialog the device panel opens, and the queue of requests from
        // other devices shown by the root's host, each announced by the shell's incoming-request alerts.
        _pairRequests = std::make_unique<pairing::PairingRequestNotifier>(service, SystemClock::instance());
        pairing::PairingViews::install({.ring = _ring.get(),
            .service = &service,
            .requests = _pairRequests.get(),
            .announce = [](const pairing::PairRequestAlert& alert) {
                if (auto* alerts = shell::IncomingAlertProvider::installed())
                    alerts->announce(alert);
            }});
        _providers->pageRegistry().registerSlot(
            QStringLiteral("pairingRequestHost"), shell::Pages::address(shell::Pages::PairingRequestHost));
        // The USB side: the polls (started by the first screen that reads them) and the phones' sessions, which
        // the mount controls find through the installed registry.
        _usb = std::make_unique<usb::UsbProviders>();
        _explorers = std::make_unique<usb::AndroidExplorerProviders>(usb::AndroidExplorerProviders::Options{
            .usb = _usb.get(),
            .autoMountUsb = [this] { return _settings->state().autoMountUsb; },
            .flatpak = shared::flatpakProvider(),
        });
        usb::AndroidExplorerProviders::install(_explorers.get());
        // The phone folders that uploads staged into, so that the next run sweeps what an interrupted one left.
        const QString stagingKey = QStringLiteral("usb_staging_folders");
        usb::AdbFs::setStagingJournal({
            .load = [prefs = _prefs, stagingKey] { return prefs->getStringList(stagingKey).value_or(QStringList()); },
            .save = [prefs = _prefs, stagingKey](const QStringList& pairs) { prefs->setStringList(stagingKey, pairs); },
        });
        // The phones' explorer pages belong to the root, not to the panel whose button opened them.
        _providers->pageRegistry().registerSlot(
            QStringLiteral("androidExplorerHost"), shell::Pages::address(shell::Pages::AndroidExplorerHost));

        // The device ring's page (the start page) and the holders it reads besides the notifier.
        _ringOptions = std::make_unique<ring::RingViewOptionsNotifier>(*_prefs);
        _ringTransfers = std::make_unique<ring::RingTransfersHolder>(*_transfers);
        _cableOnly = std::make_unique<ring::CableOnlyDevicesHolder>(*_usb, *_ring);
        ring::DeviceRingViews::install(
            {.options = _ringOptions.get(), .transfers = _ringTransfers.get(), .cables = _cableOnly.get()});
        _providers->pageRegistry().registerPage(QStringLiteral("/"), shell::Pages::address(shell::Pages::DeviceRing));

        // The ring's detail panels, in the ring page's slot.
        ring::panels::RingPanelViews::install({.browse
            = [explorer = _explorer.get()](const QString& deviceId) { (void)explorer->selectDevice(deviceId); }});
        _providers->pageRegistry().registerSlot(
            QStringLiteral("ringPanel"), shell::Pages::address(shell::Pages::RingPanel));
    }

    // The root view in the window's content item, below the launch splash.
    bool loadRootView(QQuickWindow& window)
    {
        applyLanguage(_settings->state().language);
        QQmlComponent component(_engine.get(), shell::Pages::address(shell::Pages::Root));
        auto* root = qobject_cast<QQuickItem*>(component.create());
        if (!root) {
            qCCritical(lcTaveloShell).noquote() << "the root view did not load:" << component.errorString();
            return false;
        }
        QQuickItem* content = window.contentItem();
        root->setParent(content);
        root->setParentItem(content);
        root->setZ(-1); // the launch splash stays the top layer until it fades
        root->setSize(content->size());
        connect(content, &QQuickItem::widthChanged, root, [root, content] { root->setWidth(content->width()); });
        connect(content, &QQuickItem::heightChanged, root, [root, content] { root->setHeight(content->height()); });
        root->forceActiveFocus();
        _root = root;
        return true;
    }

    // The language of the setting to the texts (the App's and the kit's), to number formats and to Qt's own
    // texts of its controls.
    void applyLanguage(const QString& setting)
    {
        if (!_texts)
            return;
        _texts->setLanguage(setting);
        _kitTexts->setLanguage(setting);
        const QLocale locale(_texts->language());
        QLocale::setDefault(locale);
        if (_qtTranslator)
            QCoreApplication::removeTranslator(_qtTranslator.get());
        _qtTranslator = std::make_unique<QTranslator>();
        if (_qtTranslator->load(
                locale, QStringLiteral("qt"), QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(_qtTranslator.get());
        if (_engine)
            _engine->retranslate();
    }

    // A close of the main window (the desktop's close button, Alt+F4) goes on as usual and starts the quit.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close && watched == _host.window && _quit)
            _quit->request();
        return QObject::eventFilter(watched, event);
    }

    void armRevealTimer() override
    {
        QTimer::singleShot(kRevealFallbackMs, this, [this] { _mainWindow.revealAtStartup(); });
    }

    void fail(const QString& reason)
    {
        qCCritical(lcTaveloShell).noquote() << "start-up failed:" << reason;
        QGuiApplication::setQuitOnLastWindowClosed(false);
        if (_host.window)
            _host.window->hide();
        _errorEngine = std::make_unique<QQmlEngine>();
        QQmlComponent component(_errorEngine.get());
        component.setData(kErrorWindowQml, QUrl());
        QObject* object = component.createWithInitialProperties({{QStringLiteral("reason"), reason}});
        auto* window = qobject_cast<QWindow*>(object);
        if (!window) {
            qCCritical(lcTaveloShell).noquote() << "the error window could not be shown:" << component.errorString();
            delete object;
            QCoreApplication::exit(1);
            return;
        }
        _errorWindow.reset(window);
        connect(window, &QWindow::visibleChanged, this, [](bool visible) {
            if (!visible)
                QCoreApplication::exit(1);
        });
    }

    HostContext _host;
    HostEnvironment _env;
    shell::QtAppWindow _appWindow;
    shell::WindowManagerMainWindowOps _ops;
    shell::MainWindow _mainWindow;
    shell::OpenFilesService _openFiles;
    shell::LaunchFrameGate _launchFrame;
    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<SecureStore> _secureStore; // until the service takes it
    std::unique_ptr<lan::NativeTransferService> _service;
    std::unique_ptr<shell::SettingsNotifier> _settings;
    std::unique_ptr<shell::OnboardingNotifier> _onboarding;
    shell::StartupOverrides _overrides;
    shell::SteadyMonotonicClock _steadyClock;
    std::unique_ptr<l10n::AppLocalizationsQml> _texts;
    std::unique_ptr<l10n::TvKitLocalizationsQml> _kitTexts;
    std::unique_ptr<QTranslator> _qtTranslator;
    std::unique_ptr<shell::AppearanceBinding> _appearance;
    std::unique_ptr<shell::EveryoneWindow> _everyone;
    std::unique_ptr<shell::SettingsServiceBinding> _binding;
    std::unique_ptr<shell::Router> _router;
    std::unique_ptr<shell::SidebarExpandedNotifier> _sidebar;
    std::unique_ptr<shell::QmlAppSettings> _qmlSettings;
    std::unique_ptr<TransferThemeTones> _tones;
    std::unique_ptr<shell::SectionThemes> _sectionThemes;
    std::unique_ptr<kit::SystemMotion> _motion;
    std::unique_ptr<transfer::TransferNotifier> _transfers;
    std::unique_ptr<clipboard::ClipboardNotifier> _clipboard;
    std::unique_ptr<clipboard::TextMessagesNotifier> _textMessages;
    std::unique_ptr<sharing::SharingNotifier> _sharing;
    std::unique_ptr<history::HistoryNotifier> _history;
    std::unique_ptr<explorer::FileExplorerNotifier> _explorer;
    std::unique_ptr<ring::DeviceRingNotifier> _ring;
    std::unique_ptr<DesktopUrlOpener> _urlOpener;
    std::unique_ptr<shell::DialogFolderPicker> _folderPicker;
    std::unique_ptr<app_update::AppUpdateProviders> _appUpdate;
    std::unique_ptr<legal::LegalDocuments> _legalDocuments;
    std::unique_ptr<pairing::PairingRequestNotifier> _pairRequests;
    std::unique_ptr<shell::Providers> _providers;
    std::shared_ptr<DesktopNotifications> _notifications;
    std::unique_ptr<shell::IncomingAlertProvider> _alerts;
    std::unique_ptr<usb::UsbProviders> _usb;
    std::unique_ptr<usb::AndroidExplorerProviders> _explorers;
    std::unique_ptr<ring::RingViewOptionsNotifier> _ringOptions;
    std::unique_ptr<ring::RingTransfersHolder> _ringTransfers;
    std::unique_ptr<ring::CableOnlyDevicesHolder> _cableOnly;
    std::unique_ptr<QThread> _warmup;
    std::unique_ptr<QQmlEngine> _engine;
    std::vector<std::unique_ptr<QQmlComponent>> _preloaded; // the first page's compiled QML, before the engine goes
    QPointer<QQuickItem> _root;
    QPointer<QQuickItem> _rendererWarmup;
    std::optional<shell::LaunchFrameGate> _rendererWarmed; // the layer's frame synced, or the limit passed
    std::unique_ptr<shell::WindowGeometrySaver> _geometry;
    std::unique_ptr<shell::UiProbe> _probe;
    std::unique_ptr<shell::AppQuit> _quit;
    std::unique_ptr<QQmlEngine> _errorEngine;
    std::unique_ptr<QWindow> _errorWindow;
    std::optional<QCoro::Task<void>> _run;
};

} // namespace

// The runtime appMain() started, for appShutdown().
static QPointer<QObject>& runningApp()
{
    static QPointer<QObject> app;
    return app;
}

void appPrepare(BinaryMessenger& messenger)
{
    if (!preparedStart())
        preparedStart() = std::make_unique<EarlyStart>(messenger);
}

void appMain(const HostContext& host)
{
    // Process-wide, so once here rather than in the engine: TLS socket buffers of transfers and downloads come and
    // go by the megabyte, and kept in the heap they do not fault in fresh pages for every block.
    keepStreamBuffersInHeap();
    auto* runtime = new AppRuntime(host); // owned by the application object until appShutdown()
    runningApp() = runtime;
    runtime->start();
}

bool appBlockedSessionBus()
{
    return g_blockedSessionBus;
}

void appRequestQuit()
{
    if (auto* runtime = static_cast<AppRuntime*>(runningApp().data()))
        runtime->requestQuit();
    else
        QCoreApplication::exit(0);
}

void appShutdown()
{
    preparedStart().reset();
    delete runningApp().data();
}

} // namespace tavelo
