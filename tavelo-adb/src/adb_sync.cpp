/*
 * Pulls and pushes phone files over a "sync:" stream, as records with an 8-byte header of id and
 * little-endian length. A pull sends one request and feeds the phone's DATA records to a sink; a
 * push sends a request, packs a source's bytes into DATA records and waits for the phone's
 * verdict. In both, the reader ends up owning the stream, so returning closes it. Refusals by the
 * phone come back as device failures, and failures of a sink or source as Io errors.
 * HeadLimitedSink plugs into a pull and ends it early by failing.
 */
#include "adb_sync.h"

#include "tavelo_core/utf8.h"

namespace tavelo::adb {

namespace {

std::string lossy(const std::vector<std::uint8_t>& bytes)
{
    return core::wire::toUtf8Lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// `id` must point at four readable bytes; they are shown in wire order, so the text reads as the
// phone sent it.
AdbError unexpected(const std::uint8_t* id)
{
    return AdbError::deviceFailure("unexpected sync packet " + lossy(std::vector<std::uint8_t>(id, id + 4)));
}

// The payload of a FAIL record, as the phone's failure.
AdbError failure(AdbStreamReader& reader, std::uint32_t length)
{
    // The length comes from the phone, so it is checked before that many bytes are collected.
    if (length > kSyncMaxRecord)
        return AdbError::malformed("sync record of " + std::to_string(length) + " bytes");
    auto message = sync_read_packet(reader, length);
    if (!message)
        return message.error();
    return AdbError::deviceFailure(lossy(message.value()));
}

} // namespace

// `length` goes into the header as given and need not match `size`: DONE carries a modification
// time there and has no payload. A length of 0x104 is written as 04 01 00 00.
std::vector<std::uint8_t> syncRecord(std::uint32_t id, std::uint32_t length, const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> out(8 + size);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(id >> (8 * i));
        out[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    if (size > 0)
        std::copy(data, data + size, out.begin() + 8);
    return out;
}

AdbResult<std::uint64_t> sync_receive_data(AdbStreamReader& reader, const ByteSink& sink)
{
    std::uint64_t total = 0;
    for (;;) {
        auto header = sync_read_packet(reader, 8);
        if (!header)
            return header.error();
        const std::uint32_t id = le32(header.value().data());
        const std::uint32_t length = le32(header.value().data() + 4);
        // DONE ends the loop before its length field is checked, so whatever value it holds is
        // accepted.
        if (id == kSyncDone)
            return total;
        if (id == kSyncFail)
            return failure(reader, length);
        if (id != kSyncData)
            return unexpected(header.value().data());
        if (length > kSyncMaxRecord)
            return AdbError::malformed("sync record of " + std::to_string(length) + " bytes");
        // The view lasts until the next read, so the sink has to finish with the bytes before it
        // returns.
        auto data = reader.readView(length);
        if (!data)
            return data.error();
        // An Io error passes through unchanged, which keeps the text of HeadLimitedSink's error;
        // another kind is wrapped as Io with its display text.
        if (auto written = sink(data.value(), length); !written)
            return written.error().kind() == AdbError::Kind::Io
                ? written.error()
                : AdbError::io(AdbError::IoKind::other, 0, written.error().displayText());
        total += length;
    }
}

AdbResult<std::uint64_t> sync_pull(AdbTransport& transport, const std::string& path, const ByteSink& sink)
{
    auto stream = open_stream(transport, "sync:");
    if (!stream)
        return stream.error();
    const auto request = syncRecord(kSyncRecv, static_cast<std::uint32_t>(path.size()),
        reinterpret_cast<const std::uint8_t*>(path.data()), path.size());
    if (auto sent = stream.value().write(request); !sent)
        return sent.error(); // the stream closes as it goes out of scope
    // The reader takes over the stream and closes it on return, also when the sink stopped the
    // pull halfway.
    AdbStreamReader reader(std::move(stream).value());
    return sync_receive_data(reader, sink);
}

AdbStatus sync_push(
    AdbTransport& transport, const ByteSource& source, const std::string& path, std::uint32_t mode, std::uint32_t mtime)
{
    auto opened = open_stream(transport, "sync:");
    if (!opened)
        return opened.error();
    AdbStreamReader reader(std::move(opened).value());
    AdbStream& stream = reader.stream();

    // The mode is written in decimal: 0644 for /a gives "/a,420".
    const std::string request = path + "," + std::to_string(mode);
    if (auto sent = stream.write(syncRecord(kSyncSend, static_cast<std::uint32_t>(request.size()),
            reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
        !sent)
        return sent;
    // DATA records of at most 64 KiB, each holding what one read of the source gave, travel packed into WRTEs of up
    // to the largest payload (one acknowledgement per WRTE instead of one per record); DONE goes with the last.
    constexpr std::size_t kRecordHeader = 8;
    std::vector<std::uint8_t> batch;
    batch.reserve(kMaxPayload);
    for (bool end = false; !end;) {
        batch.clear();
        // Asks for room for a full record plus 8 bytes, so that DONE still fits when the source
        // ends. With a 1 MiB payload, 14 full records of 65544 bytes leave room for a 15th, and at
        // 983160 bytes the batch goes out.
        while (batch.size() + 2 * kRecordHeader + kSyncPushChunk <= kMaxPayload) {
            const std::size_t at = batch.size();
            // The record starts at full size so that the source writes straight into the batch;
            // the header is filled in and the tail cut off once the count is known. A read of 100
            // bytes leaves a record of 108.
            batch.resize(at + kRecordHeader + kSyncPushChunk);
            auto got = source(batch.data() + at + kRecordHeader, kSyncPushChunk);
            // The records batched so far are dropped and no DONE is sent; the stream closes with
            // the reader.
            if (!got)
                return got.error().kind() == AdbError::Kind::Io
                    ? got.error()
                    : AdbError::io(AdbError::IoKind::other, 0, got.error().displayText());
            // The space of the unused record is given back. The batch may then hold DONE alone, as
            // it does for an empty source.
            if (got.value() == 0) {
                batch.resize(at);
                end = true;
                break;
            }
            putLe32(batch.data() + at, kSyncData);
            putLe32(batch.data() + at + 4, static_cast<std::uint32_t>(got.value()));
            batch.resize(at + kRecordHeader + got.value());
        }
        if (end) {
            const auto done = syncRecord(kSyncDone, mtime);
            batch.insert(batch.end(), done.begin(), done.end());
        }
        if (auto sent = stream.writeBuffer(batch); !sent)
            return sent;
    }
    // Acknowledged WRTEs do not mean that the file was stored: success needs the phone's OKAY
    // record.
    auto reply = sync_read_packet(reader, 8);
    if (!reply)
        return reply.error();
    const std::uint32_t id = le32(reply.value().data());
    if (id == kSyncOkay)
        return success();
    if (id == kSyncFail)
        return failure(reader, le32(reply.value().data() + 4));
    return unexpected(reply.value().data());
}

HeadLimitedSink::HeadLimitedSink(std::uint64_t limit)
    : _limit(limit)
{
    // The reservation is capped at 1 MiB, so a huge limit costs no memory up front.
    _collected.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 1 << 20)));
}

AdbResult<std::size_t> HeadLimitedSink::write(const std::uint8_t* data, std::size_t size)
{
    if (_collected.size() >= _limit)
        return AdbError::io(AdbError::IoKind::other, 0, kLimitReached);
    // The check above keeps the subtraction from wrapping. With a limit of 10 and 6 bytes kept, a
    // payload of 8 gives 4.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(size, _limit - _collected.size()));
    _collected.insert(_collected.end(), data, data + take);
    return take;
}

// The returned function holds `this`, so the HeadLimitedSink must outlive it and stay where it is.
ByteSink HeadLimitedSink::sink()
{
    // The reply loop gives each payload once; a payload cut at the limit leaves its rest for a write that fails.
    return [this](const std::uint8_t* data, std::size_t size) -> AdbStatus {
        // With a limit of 100, a payload of 150 keeps 100 bytes and then fails on the other 50; a
        // payload of exactly 100 succeeds.
        while (size > 0) {
            auto kept = write(data, size);
            if (!kept)
                return kept.error();
            data += kept.value();
            size -= kept.value();
        }
        return success();
    };
}

} // namespace tavelo::adb
