// Serves files through a link share on 127.0.0.1 for the download and flood benchmarks, every download allowed.
//   link_share_serve [--pin <six digits>] <cert.pem> <key.pem> <file>...
// Prints the URL on one line, then serves until standard input ends.
#include "platform/heap_tuning.h"
#include "services/link_share/link_share_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace tavelo::lan;

// Builds the TLS settings and file list from the arguments, starts a LinkShareServer from a
// coroutine and keeps the event loop running until standard input closes. The confirm callback and
// the PIN are set before the start, so they hold from the first request.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tavelo::keepStreamBuffersInHeap();
    QStringList args = app.arguments();
    std::optional<QString> pin;
    if (args.size() > 2 && args[1] == QLatin1String("--pin")) {
        pin = args[2];
        // With the option and its value gone, the certificate is args[1] either way.
        args.remove(1, 2);
    }
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: link_share_serve [--pin <six digits>] <cert.pem> <key.pem> <file>...\n");
        return 2;
    }
    QFile certFile(args[1]), keyFile(args[2]);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return 2;
    QSslConfiguration tls;
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
    // The key is read as RSA in PEM form; another kind would give a null key.
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    QList<SendPath> files;
    for (qsizetype i = 3; i < args.size(); ++i)
        files.append({args[i], QFileInfo(args[i]).fileName()});

    LinkShareServer server(QHostAddress(QHostAddress::LocalHost), tls, files);
    server.confirm = [](LinkShareRequest) -> QCoro::Task<bool> { co_return true; };
    server.pin = pin;
    // The server is a parameter, not a capture: captures would die with the temporary lambda while
    // the coroutine is still suspended.
    [](LinkShareServer& s) -> QCoro::Task<void> {
        const QString url = co_await s.start();
        std::printf("%s\n", qPrintable(url));
        std::fflush(stdout);
    }(server);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        // The input must be read even though it is discarded, or the notifier would keep firing.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
