/*
 * Lists the attached USB devices by reading small text files from sysfs. listDevices runs
 * readDevices on the thread pool and awaits it with a time limit; readDevices walks the device
 * folders and lets the helpers turn each file into an optional value. Only the two ids are
 * required, so an optional attribute that is absent or malformed leaves a gap and the device stays
 * in the list.
 */
#include "usb_probe.h"

#include "tavelo_usb_platform_log.h"

#include <qcoro/qcorosignal.h>

#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QtConcurrent>

#include <cmath>
#include <memory>

namespace tavelo::usb {

namespace {

// Attribute files are a line or two; anything longer is not an attribute.
constexpr qint64 kAttributeBytes = 4096;

// No value means that the file could not be opened, while an empty file gives an empty string.
// Trimming takes off the line end and any padding.
std::optional<QString> attribute(const QDir& device, const QString& name)
{
    QFile file(device.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.read(kAttributeBytes)).trimmed();
}

// "1d6b" gives 7531; text that is not wholly hexadecimal gives none.
std::optional<qint64> hexAttribute(const QDir& device, const QString& name)
{
    const auto text = attribute(device, name);
    if (!text || text->isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok, 16);
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

// "480" Mb/s -> 480,000,000 b/s; "1.5" -> 1,500,000.
std::optional<qint64> speedAttribute(const QDir& device)
{
    const auto text = attribute(device, QStringLiteral("speed"));
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double megabits = text->toDouble(&ok);
    if (!ok || !std::isfinite(megabits) || megabits <= 0 || megabits > 1e9)
        return std::nullopt;
    return std::llround(megabits * 1e6);
}

// " 2.10" (printed as "%2x.%02x") -> 0x0210.
std::optional<qint64> versionAttribute(const QDir& device)
{
    const auto text = attribute(device, QStringLiteral("version"));
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(QLatin1Char('.'));
    if (parts.size() != 2)
        return std::nullopt;
    bool majorOk = false;
    bool minorOk = false;
    // The digits are BCD, so each part is read in base 16: "2.10" gives 0x02 and 0x10, joined to
    // 0x0210. Read as decimal, the 10 would become 0x0A. The byte range keeps the minor part from
    // spilling into the major one.
    const int major = parts[0].toInt(&majorOk, 16);
    const int minor = parts[1].toInt(&minorOk, 16);
    if (!majorOk || !minorOk || major < 0 || major > 0xFF || minor < 0 || minor > 0xFF)
        return std::nullopt;
    return (qint64(major) << 8) | minor;
}

} // namespace

QList<UsbDeviceInfo> SysfsUsbProbe::readDevices(const QString& root)
{
    static const QRegularExpression rootHub(QStringLiteral("^usb[0-9]+$"));
    const QDir rootDir(root);
    QList<UsbDeviceInfo> devices;
    if (!rootDir.exists())
        return devices;
    const QStringList entries = rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.contains(QLatin1Char(':')) || rootHub.match(entry).hasMatch())
            continue;
        const QDir device(rootDir.filePath(entry));
        const auto vendorId = hexAttribute(device, QStringLiteral("idVendor"));
        const auto productId = hexAttribute(device, QStringLiteral("idProduct"));
        if (!vendorId || !productId)
            continue;
        UsbDeviceInfo info;
        info.vendorId = *vendorId;
        info.productId = *productId;
        info.vendorName = attribute(device, QStringLiteral("manufacturer")).value_or(QString());
        info.productName = attribute(device, QStringLiteral("product")).value_or(QString());
        if (auto serial = attribute(device, QStringLiteral("serial")); serial && !serial->isEmpty())
            info.serialNumber = std::move(serial);
        info.linkSpeed = speedAttribute(device);
        info.bcdUsb = versionAttribute(device);
        devices << info;
    }
    return devices;
}

QCoro::Task<QList<UsbDeviceInfo>> SysfsUsbProbe::listDevices() const
{
    const QString root = _options.root;
    const auto limit = _options.timeLimit;
    auto watcher = std::make_unique<QFutureWatcher<QList<UsbDeviceInfo>>>();
    // The wait is set up before the future is attached, so `finished` cannot fire with nobody
    // listening.
    auto finished = qCoro(watcher.get(), &QFutureWatcherBase::finished, limit);
    watcher->setFuture(QtConcurrent::run(&SysfsUsbProbe::readDevices, root));
    // A timeout abandons the job without stopping it: the pool thread carries on until its reads
    // return and the result is dropped. The job has its own copy of the root and uses nothing of
    // the probe.
    if (!(co_await std::move(finished))) {
        qCDebug(lcTaveloUsbPlatform) << "[usb] listing the USB devices took longer than" << limit.count() << "ms";
        co_return {};
    }
    co_return watcher->result();
}

} // namespace tavelo::usb
