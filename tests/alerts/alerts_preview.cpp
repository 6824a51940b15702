// tavelo-alerts-preview: the App's root and shell in a window over the registry of fakes, with the real alerts: the
// desktop's notifications on the session bus and the window raised through MainWindow. For screen tests under Xvfb
// with a window manager; driven by line commands on standard input, each answered with "ok <command>" on standard
// output once done:
//   offer <id> <sender> <files>   an incoming offer of <files> files of 350,000 bytes each
//   withdraw <id>                 its sender withdraws it
//   refuse <sender> <reason...>   an offer of <sender> declined because the download folder cannot take it
//   bring-to-front on|off         the setting bringToFrontOnRequest
//   light | dark                  the theme
//   active?                       answers "active true" or "active false": whether the window has the focus
//   quit
// Standard output also carries "[notice] <title>" for each notice shown and the alerts' log lines.
#include "app_providers.h"
#include "app_qml_engine.h"
#include "notifications/notification_hub.h"
#include "platform/desktop_notifications.h"
#include "shell/incoming_alert_provider.h"
#include "shell/main_window.h"
#include "theme/kit_style.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QQuickView>
#include <QSet>
#include <QSocketNotifier>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_TransferPlugin)

using namespace tavelo;

namespace {

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The window's own operations; there is no launch splash to remove.
class ViewOps final : public shell::MainWindowOps {
public:
    explicit ViewOps(QWindow& window)
        : _window(&window)
    {
    }
    QCoro::Task<void> show() override
    {
        _window.show();
        co_return;
    }
    QCoro::Task<void> focus() override
    {
        _window.focus();
        co_return;
    }
    QCoro::Task<void> removeSplash() override { co_return; }

private:
    shell::QtAppWindow _window;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tavelo-alerts-preview"));
    QLoggingCategory::setFilterRules(QStringLiteral("tavelo.*.debug=true"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) { say(message); });
    kit::useKitStyle();

    test::AppProviders providers;
    providers.router.go(QStringLiteral("/")); // the shell (the registry was made before onboarding was completed)
    QQuickView view;
    test::prepareAppQmlEngine(*view.engine(), nullptr);
    view.setTitle(QStringLiteral("Tavelo Transfer"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1000, 700);
    view.setPosition(300, 200);

    ViewOps ops(view);
    shell::MainWindow mainWindow(ops);
    auto notifications = std::make_shared<FreedesktopNotifications>(QDBusConnection::sessionBus());
    auto alertWindow = std::make_unique<shell::WindowManagerAlertWindow>(&view, mainWindow);
    auto notifier = std::make_unique<shell::LocalNotificationAlertNotifier>(notifications, *alertWindow);
    shell::IncomingAlertProvider alerts(
        std::move(notifier), std::move(alertWindow), [&] { return providers.settings.state().bringToFrontOnRequest; });
    shell::IncomingAlertProvider::install(&alerts);
    providers.providers.postFrameSteps().add([&] { (void)alerts.notifier().initialize(); });

    QSet<const kit::TvNotification*> seen;
    QObject::connect(kit::NotificationHub::instance(), &kit::NotificationHub::changed, &app, [&] {
        for (const auto& n : kit::NotificationHub::instance()->toasts()) {
            if (!seen.contains(n.get())) {
                seen.insert(n.get());
                say(QStringLiteral("[notice] ") + n->title());
            }
        }
    });

    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tavelo/App/TaveloTransferApp.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const auto& e : view.errors())
            say(e.toString());
        return 1;
    }
    (void)mainWindow.revealAtStartup();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
            if (words.isEmpty())
                continue;
            const QString& command = words[0];
            if (command == u"offer" && words.size() == 4) {
                lan::IncomingTransfer offer{.transferId = words[1], .senderName = words[2]};
                for (int i = 0; i < words[3].toInt(); ++i)
                    offer.files.append(lan::FileEntry{
                        .relativePath = QStringLiteral("holiday/photo-%1.jpg").arg(i + 1), .size = 350'000});
                offer.totalSize = 350'000 * offer.files.size();
                Q_EMIT providers.service.incomingTransfer(offer);
            } else if (command == u"pair" && words.size() == 2) {
                alerts.announcePairRequest(words[1]);
            } else if (command == u"withdraw" && words.size() == 2) {
                Q_EMIT providers.service.offerWithdrawn(words[1]);
            } else if (command == u"refuse" && words.size() >= 3) {
                Q_EMIT providers.service.receiveRefused(words[1], words.mid(2).join(u' '));
            } else if (command == u"bring-to-front" && words.size() == 2) {
                providers.settings.setBringToFrontOnRequest(words[1] == u"on");
            } else if (command == u"light" || command == u"dark") {
                test::AppProviders::setDark(command == u"dark");
            } else if (command == u"active?") {
                say(view.isActive() ? QStringLiteral("active true") : QStringLiteral("active false"));
            } else if (command == u"quit") {
                QCoreApplication::quit();
            } else {
                say(QStringLiteral("error ") + line);
                continue;
            }
            say(QStringLiteral("ok ") + line);
        }
    });
    return app.exec();
}
