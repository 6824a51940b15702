/*
 * Carries out the ADB calls on top of the adb layer and turns its results into plain values, error
 * texts or Outcomes. File transfers run through callbacks: pull_to_sink hands over chunks, which a
 * lambda keeps, posts or writes to disk, and push_from_reader asks a lambda for the next bytes. In
 * these callbacks nullopt means carry on and a text is the reason to stop. Local files are held by
 * an Fd, so early returns and exceptions close them too.
 */
#include "api_adb.h"

#include "adb_sync.h"
#include "text_util.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace tavelo::core {

namespace {

// The mode given to a pushed file: read and write for the owner, read for everyone else. The local
// file's own mode is not consulted.
constexpr std::uint32_t kPushMode = 0644;

// A local file descriptor closed on every path.
class Fd {
public:
    explicit Fd(int fd)
        : _fd(fd)
    {
    }
    ~Fd()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return _fd; }
    // Closes now; the error text of a failed close, which can report a lost write.
    std::optional<std::string> close()
    {
        // The member is cleared before the close, so that the destructor cannot close the same
        // number again after another thread has been given it.
        const int fd = _fd;
        _fd = -1;
        // Linux releases the descriptor even when close reports EINTR, so that case is neither
        // retried nor counted as a failure.
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
            return systemErrorText(errno);
        return std::nullopt;
    }

private:
    int _fd;
};

// Repeats an open that a signal interrupted. Other failures return -1 with errno still set, which
// callers must read before making another call.
int openRetrying(const std::string& path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::vector<std::string> adb_list_serials()
{
    // A listing that yields no value becomes an empty list, so callers cannot tell it from having
    // no devices.
    return adb::list_adb_serials().value_or(std::vector<std::string>{});
}

std::vector<AdbDeviceEntry> adb_list_devices(const std::string& keyDir)
{
    std::vector<AdbDeviceEntry> out;
    // Devices are connected one after another, so a slow one delays the whole list.
    for (const auto& serial : adb_list_serials())
        out.push_back({serial, adb::get_or_connect(keyDir, serial)});
    return out;
}

AdbShellResult adb_shell(const std::string& keyDir, const std::string& serial, const std::string& command)
{
    const adb::ShellOutcome outcome = adb::shell_on_device(keyDir, serial, command);
    // Without an output there is no exit code: -1 takes its place and the error text goes where
    // stderr would be.
    if (!outcome.output)
        return {-1, {}, outcome.error};
    return {
        outcome.output->exitCode, toUtf8Lossy(outcome.output->stdoutBytes), toUtf8Lossy(outcome.output->stderrBytes)};
}

Outcome<std::vector<std::uint8_t>> adb_read_head(
    const std::string& keyDir, const std::string& serial, const std::string& path, std::uint64_t maxBytes)
{
    tavelo::adb::HeadLimitedSink head(maxBytes);
    const auto error = adb::pull_to_sink(
        keyDir, serial, path, [&](const std::uint8_t* data, std::size_t size) -> std::optional<std::string> {
            if (auto kept = head.sink()(data, size); !kept)
                return kept.error().detail();
            return std::nullopt;
        });
    // An error counts only when nothing was collected. If some bytes arrived before it, they are
    // returned as the head; an empty file read without error gives an empty list.
    if (error && head.collected().empty())
        return ErrorText{*error};
    return head.take();
}

std::optional<std::string> adb_pull_stream(
    const std::string& keyDir, const std::string& serial, const std::string& path, const ChunkPoster& post)
{
    // Tells a refused chunk apart from a failure of the pull itself, since both come back as an
    // error text.
    bool receiverGone = false;
    const auto error = adb::pull_to_sink(
        keyDir, serial, path, [&](const std::uint8_t* data, std::size_t size) -> std::optional<std::string> {
            if (post(data, size))
                return std::nullopt;
            receiverGone = true;
            return systemErrorText(EPIPE);
        });
    // A refused chunk is not logged here, but its EPIPE text is still returned, so the caller does
    // not take the stream for complete.
    if (error && !receiverGone) {
        std::fprintf(stderr, "[adb] pull of %s ended early: %s\n", path.c_str(), error->c_str());
        std::fflush(stderr);
    }
    return error;
}

Outcome<std::uint64_t> adb_pull_to_file(
    const std::string& keyDir, const std::string& serial, const std::string& remotePath, const std::string& localPath)
{
    // O_TRUNC empties an existing local file before the pull begins, so a pull that fails leaves
    // it empty or partial. The umask narrows 0666.
    Fd file(openRetrying(localPath, O_WRONLY | O_CREAT | O_TRUNC, 0666));
    if (file.get() < 0)
        return ErrorText{systemErrorText(errno)};
    std::uint64_t received = 0;
    const auto error = adb::pull_to_sink(
        keyDir, serial, remotePath, [&](const std::uint8_t* data, std::size_t size) -> std::optional<std::string> {
            std::size_t written = 0;
            // write may take less than asked: if 40000 of 65536 bytes are written, the next round
            // starts at offset 40000 with 25536 left.
            while (written < size) {
                const ssize_t n = ::write(file.get(), data + written, size - written);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    return systemErrorText(errno);
                }
                written += static_cast<std::size_t>(n);
            }
            received += size;
            return std::nullopt;
        });
    // Closed before either error is looked at, because the close may be the first to report a lost
    // write. A pull error still comes first, as the earlier cause.
    const auto closeError = file.close();
    if (error)
        return ErrorText{*error};
    if (closeError)
        return ErrorText{*closeError};
    return received;
}

Outcome<Nothing> adb_push_file(
    const std::string& keyDir, const std::string& serial, const std::string& localPath, const std::string& remotePath)
{
    Fd file(openRetrying(localPath, O_RDONLY));
    if (file.get() < 0)
        return ErrorText{systemErrorText(errno)};
    const std::time_t now = std::time(nullptr);
    // std::time gives -1 on failure, which becomes 0 here instead of wrapping to a huge unsigned
    // value.
    const auto mtime = static_cast<std::uint32_t>(now > 0 ? static_cast<std::uint64_t>(now) : 0);
    // At the end of the file read returns 0, so the reader reports success with `got` set to 0.
    const adb::Reader reader
        = [&](std::uint8_t* buffer, std::size_t capacity, std::size_t& got) -> std::optional<std::string> {
        for (;;) {
            const ssize_t n = ::read(file.get(), buffer, capacity);
            if (n >= 0) {
                got = static_cast<std::size_t>(n);
                return std::nullopt;
            }
            if (errno != EINTR)
                return systemErrorText(errno);
        }
    };
    if (const auto error = adb::push_from_reader(keyDir, serial, remotePath, reader, kPushMode, mtime))
        return ErrorText{*error};
    return Nothing{};
}

void adb_disconnect_all()
{
    adb::disconnect_all_devices();
}

} // namespace tavelo::core
