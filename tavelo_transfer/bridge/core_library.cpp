/*
 * Finds the native core relative to the executable, opens it and hands the library handle to
 * TaveloCore. loadNativeCore drives the other two functions and turns an exception from init()
 * into a log line and a false result, so start-up goes on without the core.
 */
#include "core_library.h"

#include "tavelo_bridge_log.h"
#include "tavelo_core.h"

#include <QFileInfo>

#include <dlfcn.h>
#include <exception>

namespace tavelo::bridge::core_library {

// Works on the text of the path alone: /opt/app/bin/run becomes /opt/app/bin, then /opt/app, and
// gives /opt/app/lib/libtavelo_transfer_core.so. A bare name such as run gives "." twice and so a
// path under ./lib.
QString bundledCorePath(const QString& executablePath)
{
    // dirname of dirname, with POSIX path rules, then lib/.
    const auto dirname = [](const QString& p) {
        QString s = p;
        while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
            s.chop(1);
        const qsizetype slash = s.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return QStringLiteral(".");
        if (slash == 0)
            return QStringLiteral("/");
        s.truncate(slash);
        // Doubled separators leave slashes at the cut: /a//b is cut to /a/ and must end as /a.
        while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
            s.chop(1);
        return s;
    };
    QString base = dirname(dirname(executablePath));
    // The root already ends with a slash, and a second one would make the path start with two.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("lib/libtavelo_transfer_core.so");
}

void* openBundledCore(const QString& executablePath)
{
    const QString bundled = bundledCorePath(executablePath);
    if (!QFileInfo::exists(bundled))
        return nullptr;
    // RTLD_NOW makes unresolved functions fail here, not at a later call; RTLD_LOCAL keeps the
    // library's symbols from being used to resolve libraries loaded afterwards.
    void* library = ::dlopen(QFile::encodeName(bundled).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        qCDebug(lcTaveloBridge).noquote()
            << QStringLiteral("[core] could not open %1: %2").arg(bundled, QString::fromLocal8Bit(::dlerror()));
    return library;
}

bool loadNativeCore(const QString& executablePath)
{
    // A null handle is no reason to stop: it still goes to init(), which decides whether loading
    // failed by throwing or returning.
    void* library = openBundledCore(executablePath);
    try {
        TaveloCore::instance().init(library);
        qCInfo(lcTaveloBridge).noquote() << "[core] native core loaded"
                                         << (library ? bundledCorePath(executablePath) : QString());
        return true;
    } catch (const std::exception& e) {
        qCDebug(lcTaveloBridge).noquote()
            << "[core] native core not loaded, USB features are off:" << QString::fromUtf8(e.what());
        return false;
    }
}

} // namespace tavelo::bridge::core_library
