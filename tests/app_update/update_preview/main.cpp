// tavelo-update-preview: the App's root view and shell in a window, over the registry of the App with fakes for the
// transfer engine, but the real update controller, service and notification: the service asks a loopback HTTPS
// server of its own (with a throwaway certificate authority that only this process trusts), preferences live in the
// INI file given, and notifications go to the notification server of the session bus. Nothing leaves the machine.
//
//   tavelo-update-preview --prefs <file.ini> --downloads <folder> [--page about|legal-<type>]
//
// With --page it shows the about page, or one legal page (type 0 to 5, documents from the source tree), alone under
// the settings section's theme instead of the whole shell; a legal page tells its document's outcome on standard
// error ("[Preview] legal <type> data", or "error" and why).
//
// At start the server has no release ("204"), so the start-up check finds nothing. Lines on standard input drive it:
//   publish      the server offers 2.0.0 ("Tavelo Transfer 2.0") with a .deb installer
//   check        an automatic check now
//   stall        installer downloads stop after half of the file (the bar stays at "downloading")
//   whole        installer downloads send the whole file
//   download     downloads the .deb into the downloads folder
//   cancel       cancels the download
// Each command answers "ok <command>" on standard output; the log lines of the updater and "[Preview] revealed" (a
// click on the notification) go to standard error.
#include "app_providers.h"
#include "features/app_settings/app_settings.h"
#include "features/app_update/app_update_providers.h"
#include "features/legal/legal_documents.h"
#include "features/legal/legal_views.h"
#include "https_test_server.h"
#include "platform/desktop_notifications.h"
#include "platform/openssl_util.h"
#include "platform/preference_store.h"
#include "platform/url_opener.h"
#include "shell/app_version.h"
#include "shell/folder_picker.h"
#include "shell/providers.h"
#include "shell/tinted_svg_provider.h"
#include "theme/kit_style.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppUpdatePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_TransferPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_LegalPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AboutPlugin)

using namespace tavelo;

namespace {

// Writes the addresses it was asked to open to standard error instead of starting a browser.
class LoggingUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        std::cerr << "[Preview] open " << url.toString().toStdString() << std::endl;
        return true;
    }
};

void answer(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tavelo-update-preview"));
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("prefs"), QStringLiteral("INI file of the preferences"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("downloads"), QStringLiteral("folder of downloads"), QStringLiteral("folder")});
    parser.addOption({QStringLiteral("page"), QStringLiteral("about or legal-<type>"), QStringLiteral("page")});
    parser.process(app);

    test::HttpsTestServer server;
    if (!server.ok()) {
        std::cerr << "the loopback HTTPS server did not start" << std::endl;
        return 1;
    }
    QTemporaryDir scratch;
    const QByteArray installer(2 * 1024 * 1024, 'i');
    const QString installerFile = scratch.filePath(QStringLiteral("tavelo.deb"));
    {
        QFile file(installerFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(installer) != installer.size())
            return 1;
    }
    const QString latest = QStringLiteral("/api/public/app/latest");
    server.route(latest.toUtf8(), test::TestRoute::statusOnly(204));
    const QByteArray release
        = QStringLiteral(R"({"version":"2.0.0","releaseName":"Tavelo Transfer 2.0","releasedAt":"%4",)"
                         R"("releaseNotes":"## What's new\n\n- Faster transfers on busy networks",)"
                         R"("downloads":{"linux_deb":{"url":"%1","filename":"tavelo-transfer_2.0.0_amd64.deb",)"
                         R"("fileSize":%2,"checksum":"sha256:%3"}}})")
              .arg(server.url(QStringLiteral("/files/tavelo.deb")))
              .arg(installer.size())
              .arg(sha256Hex(installer))
              .arg(QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODate))
              .toUtf8();
    auto serveWhole = [&] { server.route("/files/tavelo.deb", test::TestRoute::file(installerFile)); };
    serveWhole();

    // The version start-up reads, as in the App (the hero and the card show it until the controller initialised).
    shell::AppVersion::resolve(QStringLiteral("1.4.0"), QStringLiteral("57"));
    // The registry, as the App fills it (tests/support/app_providers.h), over the INI file and a stand-in transfer
    // engine, with the real updater.
    auto prefs = std::make_shared<SettingsPreferenceStore>(parser.value(QStringLiteral("prefs")));
    prefs->setString(shell::settings_keys::portalUrl, server.url(QString()));
    kit::useKitStyle();
    LoggingUrlOpener opener;
    shell::DialogFolderPicker folderPicker;
    QQuickWindow window;
    const QString downloads = parser.value(QStringLiteral("downloads"));
    app_update::AppUpdateProviders* updates = nullptr;
    test::AppProviders registry({.store = prefs,
        .urlOpener = &opener,
        .folderPicker = &folderPicker,
        .makeAppUpdate = [&](test::AppProviders& made) -> std::unique_ptr<QObject> {
            auto providers = std::make_unique<app_update::AppUpdateProviders>(app_update::AppUpdateProviders::Options{
                .settings = &made.settings,
                .texts = &made.texts,
                .store = prefs,
                .makeDependencies =
                    [&](const QString& portalUrl) {
                        return app_update::buildAppUpdateDependencies(portalUrl, prefs,
                            {.extraCaCertificates = {server.caCertificate()},
                                .downloadsDirectory = [downloads] { return std::optional<QString>(downloads); },
                                .versionSource
                                = [] { return std::pair(QStringLiteral("1.4.0"), QStringLiteral("57")); }});
                    },
                .notifications = sessionBusNotifications(),
                .urlOpener = &opener,
                .folderPicker = &folderPicker,
                .reveal =
                    [&] {
                        window.show();
                        window.raise();
                        window.requestActivate();
                        std::cerr << "[Preview] revealed" << std::endl;
                    },
                .startupVersion = shell::AppVersion::version(),
                .startupBuildNumber = shell::AppVersion::buildNumber(),
            });
            updates = providers.get();
            return providers;
        }});
    shell::Providers& providers = registry.providers;
    providers.pageRegistry().registerSlot(
        QStringLiteral("updateBar"), QUrl(QStringLiteral("qrc:/qt/qml/Tavelo/AppUpdate/TransferUpdateBar.qml")));
    legal::LegalDocuments legalDocuments(
        std::make_shared<legal::LegalDocumentService>(QStringLiteral(TAVELO_SOURCE_DIR)), &registry.settings,
        &registry.texts);
    legal::LegalViews::install(&legalDocuments);
    const QString page = parser.value(QStringLiteral("page"));
    if (page.startsWith(u"legal-")) {
        // The shown document's outcome, once: "[Preview] legal <type> data" or "... error <why>".
        const int type = page.section(QLatin1Char('-'), 1).toInt();
        QObject::connect(&legalDocuments, &legal::LegalDocuments::changed, &legalDocuments, [&legalDocuments, type] {
            static bool told = false;
            const QVariantMap document = legalDocuments.document(type);
            const QString status = document.value(QStringLiteral("status")).toString();
            if (told || status == u"loading")
                return;
            told = true;
            std::cerr << "[Preview] legal " << type << ' ' << status.toStdString() << ' '
                      << document.value(QStringLiteral("error")).toString().toStdString() << std::endl;
        });
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(shell::TintedSvgProvider::kId, new shell::TintedSvgProvider);
    QQmlComponent component(&engine);
    if (page.isEmpty()) {
        component.loadUrl(QUrl(QStringLiteral("qrc:/qt/qml/Tavelo/App/TaveloTransferApp.qml")));
    } else {
        const QString body = page == u"about"
            ? QStringLiteral("AboutContent { anchors.fill: parent; theme: page.theme }")
            : QStringLiteral("LegalDocumentPage { anchors.fill: parent; theme: page.theme; type: %1 }")
                  .arg(page.section(QLatin1Char('-'), 1).toInt());
        component.setData(QStringLiteral("import QtQuick\nimport Tavelo.App\nimport Tavelo.About\nimport Tavelo.Legal\n"
                                         "Rectangle { id: page\n"
                                         "    readonly property QtObject theme: Providers.sectionTheme("
                                         "Providers.nav.fromRoute(\"/settings\"))\n"
                                         "    color: Providers.tones.canvasTone\n    %1\n}\n")
                              .arg(body)
                              .toUtf8(),
            QUrl(QStringLiteral("qrc:/preview_page.qml")));
    }
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        std::cerr << component.errorString().toStdString() << std::endl;
        return 1;
    }
    window.setTitle(QStringLiteral("Tavelo Update Preview"));
    window.resize(page.isEmpty() ? QSize(1000, 700) : QSize(900, 1040));
    if (!page.isEmpty()) {
        // What the about page's mark should wear (the global accent) against the section's own accent.
        auto* sectionTheme = providers.sectionTheme(shell::NavigationInfo().fromRoute(QStringLiteral("/settings")));
        std::cerr << "[Preview] accent " << kit::ThemeController::instance()->primaryColor().name().toStdString()
                  << " section " << sectionTheme->property("primaryColor").value<QColor>().name().toStdString()
                  << std::endl;
    }
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    QObject::connect(&window, &QWindow::widthChanged, root.get(), [&] { root->setWidth(window.width()); });
    QObject::connect(&window, &QWindow::heightChanged, root.get(), [&] { root->setHeight(window.height()); });
    root->forceActiveFocus();
    window.show();

    // Commands on standard input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::optional<QCoro::Task<void>> running;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        for (const QString& raw : QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'))) {
            const QString command = raw.trimmed();
            kit::AppUpdateController* controller = updates->controller();
            if (command == u"publish") {
                server.route(latest.toUtf8(), test::TestRoute::json(release));
            } else if (command == u"check") {
                running.emplace(controller->check(false));
            } else if (command == u"stall") {
                test::TestRoute route = test::TestRoute::file(installerFile);
                route.stallAfter = installer.size() / 2;
                server.route("/files/tavelo.deb", route);
            } else if (command == u"whole") {
                serveWhole();
            } else if (command == u"download") {
                const auto& update = controller->state().availableUpdate;
                if (!update || update->downloads.empty()) {
                    answer(QStringLiteral("error download: no release"));
                    continue;
                }
                running.emplace(controller->download(update->downloads.front().second, downloads));
            } else if (command == u"cancel") {
                controller->cancelDownload();
            } else {
                continue;
            }
            answer(QStringLiteral("ok ") + command);
        }
    });
    const int code = QGuiApplication::exec();
    root.reset();
    return code;
}
