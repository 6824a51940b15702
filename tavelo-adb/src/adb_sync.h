#pragma once

#include "adb_stream.h"

#include <functional>

namespace tavelo::adb {

// Takes every byte it is given or fails (an Io error carrying the sink's reason).
using ByteSink = std::function<AdbStatus(const std::uint8_t* data, std::size_t size)>;
// Fills up to `capacity` bytes and gives the count, 0 at its end.
using ByteSource = std::function<AdbResult<std::size_t>(std::uint8_t* buffer, std::size_t capacity)>;

constexpr std::uint32_t kSyncRecv = commandWord("RECV");
constexpr std::uint32_t kSyncSend = commandWord("SEND");
constexpr std::uint32_t kSyncData = commandWord("DATA");
constexpr std::uint32_t kSyncDone = commandWord("DONE");
constexpr std::uint32_t kSyncOkay = commandWord("OKAY");
constexpr std::uint32_t kSyncFail = commandWord("FAIL");
constexpr std::uint32_t kSyncStat = commandWord("STAT");
constexpr std::uint32_t kSyncQuit = commandWord("QUIT");
// The largest DATA record a push sends.
constexpr std::size_t kSyncPushChunk = 65536;
// A DATA or FAIL record from the phone longer than this is malformed.
constexpr std::uint32_t kSyncMaxRecord = 1 << 20;

// Pulls `path` into `sink`, one call per DATA record; the byte total.
AdbResult<std::uint64_t> sync_pull(AdbTransport& transport, const std::string& path, const ByteSink& sink);
AdbResult<std::uint64_t> sync_receive_data(AdbStreamReader& reader, const ByteSink& sink);
// Pushes what `source` gives to `path` with `mode` and modification time `mtime`.
AdbStatus sync_push(AdbTransport& transport, const ByteSource& source, const std::string& path, std::uint32_t mode,
    std::uint32_t mtime);

// Keeps the first `limit` bytes of a pull; a payload after it is full fails with "head limit reached".
class HeadLimitedSink {
public:
    static constexpr const char* kLimitReached = "head limit reached";

    explicit HeadLimitedSink(std::uint64_t limit);
    // How many bytes were kept, or the I/O error "head limit reached".
    AdbResult<std::size_t> write(const std::uint8_t* data, std::size_t size);
    // As a byte sink (a short write is accepted; the next write fails).
    ByteSink sink();
    std::vector<std::uint8_t> take() { return std::move(_collected); }
    const std::vector<std::uint8_t>& collected() const { return _collected; }

private:
    std::vector<std::uint8_t> _collected;
    std::uint64_t _limit;
};

// The 8-byte header of a sync record.
std::vector<std::uint8_t> syncRecord(
    std::uint32_t id, std::uint32_t length, const std::uint8_t* data = nullptr, std::size_t size = 0);

} // namespace tavelo::adb
