/*
 * Finds and loads the native core library at start-up. initializeNativeCore first tries the copy
 * beside the installation and passes its handle, or null, to init, which for null falls back to
 * the loader's search by name. A failure of that fallback travels as an exception and ends in a
 * log line, so start-up goes on.
 */
#include "native_core.h"

#include "tavelo_shell_log.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

#include <stdexcept>

namespace tavelo::shell {

namespace {
// dlerror clears the message it returns, so this must be called once, directly after the failed
// call.
QString dlErrorText()
{
    const char* e = dlerror();
    return e ? QString::fromLocal8Bit(e) : QStringLiteral("unknown error");
}
}  // namespace

QCoro::Task<void> LibraryOnlyCoreInit::init(void* library)
{
    if (!library) {
        library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            throw std::runtime_error(dlErrorText().toStdString());
    }
    // Set only after a successful load, so a throw above leaves the former value. The handle is
    // not closed in this class, which keeps the library loaded.
    _library = library;
    co_return;
}

QString bundledCorePath(const QString& executablePath)
{
    if (executablePath.isEmpty())
        return {};
    // For /opt/app/bin/tool this gives /opt/app/lib/ plus the library name; cleanPath folds the
    // "..".
    const QDir exeDir = QFileInfo(executablePath).absoluteDir();
    return QDir::cleanPath(exeDir.absoluteFilePath(QStringLiteral("../lib/") +
                                                   QLatin1String(LibraryOnlyCoreInit::kLibraryName)));
}

void* openBundledCore(const QString& executablePath)
{
    const QString path = bundledCorePath(executablePath);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call, and RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        qCDebug(lcTaveloShell).noquote() << "[core] could not open" << path + QStringLiteral(":") << dlErrorText();
    return library;
}

QCoro::Task<void> initializeNativeCore(NativeCoreInit& core, const QString& executablePath)
{
    try {
        co_await core.init(openBundledCore(executablePath));
    } catch (const std::exception& e) {
        qCInfo(lcTaveloShell).noquote() << "[core] the native core did not load, USB features are off:" << e.what();
    }
}

}  // namespace tavelo::shell
