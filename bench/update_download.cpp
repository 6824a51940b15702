// One installer download through AppUpdateService::downloadInstaller, for bench/update_download_bench.sh.
// Usage: update_download <https url> <folder> <sha256> <size in bytes> <CA certificate file>
// Prints "<saved path> <seconds> <peak RSS in KiB>" and exits 0, or prints the failure and exits 1.
#include "app_update/services/app_update_service.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

using namespace tavelo::kit;

namespace {

// The coroutine holds service and exitCode by reference, so both must outlive it; main keeps them
// on its stack until the event loop returns. info and folder are taken by value and live in the
// coroutine's own frame.
QCoro::Task<void> run(AppUpdateService& service, DownloadInfo info, QString folder, int& exitCode)
{
    QElapsedTimer clock;
    clock.start();
    try {
        const QString saved = co_await service.downloadInstaller(info, folder, {});
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // ru_maxrss is the peak of the whole process so far, start-up included, not of the
        // download alone; Linux counts it in KiB.
        struct rusage usage { };
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%s %.3f %ld\n", qPrintable(saved), seconds, usage.ru_maxrss);
        exitCode = 0;
    } catch (const std::exception& e) {
        // An exception from the awaited download surfaces at co_await and lands here, so a failed
        // run still prints one line and reaches quit().
        std::printf("failed: %s\n", e.what());
        exitCode = 1;
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Six means the program name plus five arguments. Bad usage or an unreadable certificate file
    // exits with 2, which keeps it apart from a failed download's 1.
    if (argc != 6) {
        std::fprintf(stderr, "usage: update_download <url> <folder> <sha256> <size> <ca.pem>\n");
        return 2;
    }
    QFile caFile(QString::fromLocal8Bit(argv[5]));
    if (!caFile.open(QIODevice::ReadOnly))
        return 2;
    AppUpdateServiceOptions options;
    options.extraCaCertificates = QSslCertificate::fromData(caFile.readAll(), QSsl::Pem);
    AppUpdateService service(QStringLiteral("https://127.0.0.1"), UpdateLogger(), options);
    DownloadInfo info;
    info.platform = QStringLiteral("linux_deb");
    info.url = QString::fromLocal8Bit(argv[1]);
    info.filename = QStringLiteral("bench.deb");
    info.checksum = QString::fromLatin1(argv[3]);
    info.fileSize = QByteArray(argv[4]).toLongLong();
    // Starts as failure; only a completed download sets it to 0.
    int exitCode = 1;
    // The task starts running at this call and goes on until it first suspends; the event loop
    // below carries it from there.
    auto task = run(service, info, QString::fromLocal8Bit(argv[2]), exitCode);
    app.exec();
    return exitCode;
}
