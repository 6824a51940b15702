// One launch for the single-instance race test: claims the instance socket with one item and prints what it
// became ("forwarded", or "listening" and then "received <items>" when another launch hands its items over).
#include "single_instance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 64;
    constexpr int kGiveUpMs = 20'000; // only reached when the other launch never comes
    tavelo::host::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    const auto claim = instance.claim({QString::fromLocal8Bit(argv[2])}, [&](const QStringList& items) {
        std::printf("received %s\n", items.join(u',').toLocal8Bit().constData());
        std::fflush(stdout);
        app.quit();
    });
    if (claim == tavelo::host::SingleInstance::Claim::forwarded) {
        std::printf("forwarded\n");
        return 0;
    }
    if (claim != tavelo::host::SingleInstance::Claim::listening)
        return 1;
    std::printf("listening\n");
    std::fflush(stdout);
    QTimer::singleShot(kGiveUpMs, &app, [&app] { app.exit(2); });
    return app.exec();
}
