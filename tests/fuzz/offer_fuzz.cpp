// The receiving side's readers of what a peer asks for: a "transfer_offer", and the shared-folder records of a
// folder list request and its answer.
#include "services/records/folder_records.h"
#include "services/records/models.h"
#include "services/transfers/incoming_offers.h"

#include <cstdint>

using namespace tavelo::lan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Json message = Json::parse(data, data + size, nullptr, false);
    if (message.is_discarded())
        return 0;
    const IncomingOffers::Judged judged = IncomingOffers::readOffer(message);
    if (judged.content) {
        // What a judged offer promises: sizes that add up and no negative size.
        qint64 total = 0;
        for (const FileEntry& f : judged.content->files) {
            if (f.size < 0)
                __builtin_trap();
            total += f.size;
        }
        if (total != judged.content->totalSize)
            __builtin_trap();
    }
    const auto tryRead = [](const Json& j) {
        try {
            (void)SharedDirectory::fromJson(j);
        } catch (const std::exception&) {
        }
        try {
            (void)RemoteDirEntry::fromJson(j);
        } catch (const std::exception&) {
        }
    };
    tryRead(message);
    if (message.is_object())
        for (const auto& [key, value] : message.items()) {
            tryRead(value);
            if (value.is_array())
                for (const Json& element : value)
                    tryRead(element);
        }
    return 0;
}
