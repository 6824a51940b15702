// The App library's start-up: the steps of runStartup() over the real window, channels, preferences and
// transfer service, and the plain error window of a start-up that fails.
#include "app_entry.h"
#include "bridge/core_library.h"
#include "core/app_settings.h"
#include "core/app_version.h"
#include "core/lan_startup.h"
#include "core/license_registry.h"
#include "core/main_window.h"
#include "core/open_files_service.h"
#include "core/startup.h"
#include "platform/app_paths.h"
#include "platform/heap_tuning.h"
#include "platform/host_environment.h"
#include "tavelo_shell_log.h"
#include "tavelo_version.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace tavelo {

namespace {

constexpr QSize kMinimumWindowSize{900, 600};
const QString kWindowTitle = QStringLiteral("Tavelo Transfer");
constexpr int kRevealFallbackMs = 5000;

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

// Owns everything that start-up creates; lives until the application object goes.
class AppRuntime final : public QObject, private shell::StartupSteps {
public:
    explicit AppRuntime(const HostContext& host)
        : QObject(QCoreApplication::instance()),
          _host(host),
          _env(HostEnvironment::system()),
          _appWindow(host.window),
          _ops(_appWindow, *host.messenger),
          _mainWindow(_ops),
          _openFiles(*host.messenger)
    {
    }

    void start() { _run.emplace(run()); }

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
        shell::registerNativeCoreLicenses(shell::LicenseRegistry::instance(),
                                          appAssetPath(QStringLiteral("assets/licenses/THIRD_PARTY_LICENSES.txt")));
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

    std::shared_ptr<PreferenceStore> openPreferences() override
    {
        return std::make_shared<SettingsPreferenceStore>();
    }

    void initializeWindow(PreferenceStore&) override
    {
        _appWindow.setMinimumSize(kMinimumWindowSize);
        _appWindow.setTitle(kWindowTitle);
    }

    QCoro::Task<lan::TransferService*> startTransferService(std::shared_ptr<PreferenceStore> prefs) override
    {
        _service = co_await shell::startTransferService(std::move(prefs), _env);
        co_return _service.get();
    }

    bool readOnboardingFlag(PreferenceStore& prefs) override { return shell::OnboardingNotifier::readStored(prefs); }

    void loadSettings(std::shared_ptr<PreferenceStore> prefs) override
    {
        _prefs = prefs;
        _settings = std::make_unique<shell::SettingsNotifier>(std::move(prefs), _env.hostName);
        _settings->load();
    }

    void startUi(const shell::StartupOverrides& overrides) override
    {
        _overrides = overrides;
        _onboarding = std::make_unique<shell::OnboardingNotifier>(_prefs, overrides.onboardingSeed);
        QQuickWindow* window = _host.window;
        if (!window)
            return;
        // The root view comes later; until then the window shows its background, the canvas tone of the
        // theme in force, which the host set from the same settings.
        auto* root = new QQuickItem(window->contentItem());
        root->setObjectName(QStringLiteral("appRoot"));
        root->setSize(window->contentItem()->size());
        connect(window->contentItem(), &QQuickItem::widthChanged, root,
                [root, window] { root->setWidth(window->contentItem()->width()); });
        connect(window->contentItem(), &QQuickItem::heightChanged, root,
                [root, window] { root->setHeight(window->contentItem()->height()); });
        connect(
            window, &QQuickWindow::frameSwapped, this, [this] { _mainWindow.revealAtStartup(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        window->update();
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
    std::shared_ptr<PreferenceStore> _prefs;
    std::unique_ptr<lan::NativeTransferService> _service;
    std::unique_ptr<shell::SettingsNotifier> _settings;
    std::unique_ptr<shell::OnboardingNotifier> _onboarding;
    shell::StartupOverrides _overrides;
    std::unique_ptr<QQmlEngine> _errorEngine;
    std::unique_ptr<QWindow> _errorWindow;
    std::optional<QCoro::Task<void>> _run;
};

}  // namespace

void appMain(const HostContext& host)
{
    // Process-wide, so once here rather than in the engine: TLS socket buffers of transfers and downloads come and
    // go by the megabyte, and kept in the heap they do not fault in fresh pages for every block.
    keepStreamBuffersInHeap();
    auto* runtime = new AppRuntime(host);  // owned by the application object
    runtime->start();
}

}  // namespace tavelo
