// The WebDAV drive's reading of a request's paths: the URL path below the secret prefix and the Destination header
// of MOVE and COPY, each resolved under the phone's root. Input: the URL path, a line feed, then the Destination.
#include "usb/application/dav_server.h"
#include "usb/domain/android_path.h"

#include <cstdint>

using namespace tavelo::usb;

namespace {

const QString kRoot = QStringLiteral("/storage/emulated/0");
const QString kToken = QStringLiteral("k3v9q0xw2mz");
const QString kVolume = QStringLiteral("Pixel 7 (Work)");

// A path that passes the prefix must resolve inside the root, with no ".." left, or not at all.
void check(const QString& urlPath)
{
    const std::optional<QString> relative = DavServer::_belowPrefix(urlPath, kToken, kVolume);
    if (!relative)
        return;
    if (!relative->startsWith(QLatin1Char('/')))
        __builtin_trap();
    const std::optional<QString> path = AndroidPath::resolve(*relative, kRoot);
    if (!path)
        return;
    if (!AndroidPath::isWithin(kRoot, *path) || path->split(QLatin1Char('/')).contains(QStringLiteral("..")))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = bytes.indexOf('\n');
    // The server reads both as UTF-8 (the HTTP layer has refused control characters in the request line).
    check(QString::fromUtf8(bytes.left(cut < 0 ? bytes.size() : cut)));
    if (cut >= 0)
        check(DavServer::_pathOfUrl(QString::fromUtf8(bytes.mid(cut + 1))));
    return 0;
}
