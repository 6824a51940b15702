// The head of a photo on the phone, from which the embedded preview is cut out.
#include "usb/domain/exif_thumbnail.h"

#include <cstdint>

using namespace tavelo::usb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView head(data, static_cast<qsizetype>(size));
    if (const auto thumbnail = extractExifThumbnail(head)) {
        if (thumbnail->empty() || thumbnail->data() < head.data()
            || thumbnail->data() + thumbnail->size() > head.data() + head.size())
            __builtin_trap();
    }
    return 0;
}
