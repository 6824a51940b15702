// The phone's `stat` output, which any file name on the phone can shape.
#include "usb/domain/android_fs_entry.h"

#include <cstdint>

using namespace tavelo::usb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString output = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QList<AndroidFsEntry> entries = AndroidFsEntry::parseStatOutput(output);
    for (const AndroidFsEntry& e : entries) {
        if (e.size < 0)
            __builtin_trap();
        (void)e.name();
        (void)e.toString();
    }
    sortListing(entries);
    return 0;
}
