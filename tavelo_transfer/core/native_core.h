#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace tavelo::shell {

// What start-up needs of the native call interface: initialise it with the library that start-up opened
// from the application's own lib folder, or with none, in which case it looks the library up by name.
// init fails when no library can be loaded or when the library speaks another interface.
class NativeCoreInit {
public:
    virtual ~NativeCoreInit() = default;
    virtual QCoro::Task<void> init(void* library) = 0;
};

// Stands in for the native call interface until that exists: it only loads the library (by name when given
// none) and keeps it loaded; it checks no interface.
class LibraryOnlyCoreInit final : public NativeCoreInit {
public:
    static constexpr const char* kLibraryName = "libtavelo_transfer_core.so";
    QCoro::Task<void> init(void* library) override;
    void* library() const { return _library; }

private:
    void* _library = nullptr;
};

// The native core inside the installation: "<executable dir>/../lib/libtavelo_transfer_core.so", or the empty
// text when the executable's path is not known.
QString bundledCorePath(const QString& executablePath);

// Opens the bundled native core when that file exists; nothing when it is missing, or when opening fails
// (logged as "[core] could not open <path>: <error>").
void* openBundledCore(const QString& executablePath);

// Loads and initialises the native core; never fails. When it does not load, one "[core] " line says so and
// the application runs on without it (every native call then fails and its caller falls back).
QCoro::Task<void> initializeNativeCore(NativeCoreInit& core, const QString& executablePath);

}  // namespace tavelo::shell
