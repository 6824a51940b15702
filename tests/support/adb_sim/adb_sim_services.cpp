// The simulator's "sync:" and shell services over a folder that stands in for the phone's storage.
#include "adb_device_simulator.h"
#include "adb_sync.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace tavelo::adb::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the host's bytes in exact amounts.
class Input {
public:
    explicit Input(AdbDeviceSimulator::StreamIo& io)
        : _io(io)
    {
    }
    std::optional<Bytes> take(std::size_t n)
    {
        // One receive() may bring part of a record or several at once, so bytes pile up until n
        // are there and the surplus stays for the next call: take(8) on a 20-byte message leaves
        // 12. With n of 0 it returns an empty result without waiting for the host.
        while (_buffer.size() < n) {
            auto more = _io.receive();
            if (!more)
                return std::nullopt;
            _buffer.insert(_buffer.end(), more->begin(), more->end());
        }
        Bytes out(_buffer.begin(), _buffer.begin() + static_cast<std::ptrdiff_t>(n));
        _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }

private:
    AdbDeviceSimulator::StreamIo& _io;
    Bytes _buffer;
};

// The local file for a phone path; none for a path that climbs out of the storage folder.
std::optional<std::string> localPath(const std::string& storage, const std::string& remote)
{
    // Dropping the leading slash matters, since appending an absolute path would replace the
    // storage folder: "/sdcard/a.txt" becomes sdcard/a.txt below it. Whole components are
    // compared, so a name like "a..b" passes.
    const std::filesystem::path relative = std::filesystem::path(remote).relative_path();
    for (const auto& part : relative) {
        if (part == "..")
            return std::nullopt;
    }
    return (std::filesystem::path(storage) / relative).string();
}

bool sendFail(AdbDeviceSimulator::StreamIo& io, const std::string& message)
{
    return io.send(syncRecord(kSyncFail, static_cast<std::uint32_t>(message.size()),
        reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
}

void pull(AdbDeviceSimulator::StreamIo& io, const std::string& local, std::atomic<std::uint64_t>& pulledBytes,
    std::optional<std::uint64_t> disconnectAfter, const std::function<void()>& disconnect)
{
    const int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st { };
    // Opening a directory read-only succeeds, so it has to be caught here. The error code is taken
    // before close() can change errno.
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int e = fd < 0 ? errno : EISDIR;
        if (fd >= 0)
            ::close(fd);
        sendFail(io, std::strerror(e));
        return;
    }
    Bytes chunk(kSyncPushChunk);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n <= 0)
            break;
        if (!io.send(syncRecord(kSyncData, static_cast<std::uint32_t>(n), chunk.data(), static_cast<std::size_t>(n)))) {
            ::close(fd);
            return;
        }
        // The counter is shared by successive pulls, so the limit spans files: a limit of 100 is
        // reached within the second of two 60-byte files. The check follows a sent chunk, and the
        // host then gets no DONE record.
        const std::uint64_t sent = pulledBytes += static_cast<std::uint64_t>(n);
        if (disconnectAfter && sent >= *disconnectAfter) {
            ::close(fd);
            disconnect();
            return;
        }
    }
    ::close(fd);
    io.send(syncRecord(kSyncDone, 0));
}

// SEND: the data records up to DONE go to a temporary file that replaces the target at the end.
bool push(AdbDeviceSimulator::StreamIo& io, Input& in, const std::string& storage, const std::string& request)
{
    // The last comma separates the mode, because the path may hold commas too: "/a,b.txt,420"
    // gives "/a,b.txt" and decimal 420, which is 0644. Without a comma the whole text is the path.
    const std::size_t comma = request.rfind(',');
    const std::string remote = request.substr(0, comma);
    const unsigned mode
        = comma == std::string::npos ? 0644 : static_cast<unsigned>(std::stoul(request.substr(comma + 1)));
    const auto local = localPath(storage, remote);
    std::string temp;
    int fd = -1;
    if (local) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(*local).parent_path(), ec);
        // The temporary file sits beside the target, so the final rename stays within one folder
        // and swaps the file in one step.
        temp = *local + ".simpart";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    // A failure is only remembered here, as later calls may overwrite errno. The host goes on
    // sending its data records, and they must be read up to DONE so that the next request starts
    // at a record boundary.
    const int openError = fd < 0 ? (local ? errno : EACCES) : 0;
    for (;;) {
        auto header = in.take(8);
        if (!header)
            break;
        const std::uint32_t id = le32(header->data());
        const std::uint32_t length = le32(header->data() + 4);
        if (id == kSyncData) {
            auto data = in.take(length);
            if (!data)
                break;
            // After a failed write, fd of -1 makes the loop read and drop the remaining data.
            // openError is 0 in that case, so DONE is answered with EIO.
            if (fd >= 0 && ::write(fd, data->data(), data->size()) != static_cast<ssize_t>(data->size())) {
                ::close(fd);
                fd = -1;
            }
            continue;
        }
        if (id != kSyncDone)
            break;
        if (fd < 0)
            return sendFail(io, std::string("couldn't create file: ") + std::strerror(openError ? openError : EIO));
        ::fchmod(fd, mode & 0777);
        ::close(fd);
        // In a DONE record the length field carries the modification time, and no body follows it.
        // Time and mode are set before the rename, so the target appears with both in place.
        const utimbuf times{static_cast<time_t>(length), static_cast<time_t>(length)};
        ::utime(temp.c_str(), &times);
        ::rename(temp.c_str(), local->c_str());
        return io.send(syncRecord(kSyncOkay, 0));
    }
    // Reached when the host closes the stream or sends an unexpected record before DONE; false
    // ends the whole sync session.
    if (fd >= 0) {
        ::close(fd);
        ::unlink(temp.c_str());
    }
    return false;
}

} // namespace

AdbDeviceSimulator::Service syncService(const std::string& storage, std::atomic<std::uint64_t>& pulledBytes,
    std::optional<std::uint64_t> disconnectAfter, const std::function<void()>& disconnect)
{
    // The counter is captured by reference and must outlive the service; the other values are
    // copies.
    return [storage, &pulledBytes, disconnectAfter, disconnect](AdbDeviceSimulator::StreamIo& io) {
        Input in(io);
        for (;;) {
            auto header = in.take(8);
            if (!header)
                return;
            const std::uint32_t id = le32(header->data());
            const std::uint32_t length = le32(header->data() + 4);
            if (id == kSyncQuit)
                return;
            auto body = in.take(length);
            if (!body)
                return;
            const std::string text(body->begin(), body->end());
            if (id == kSyncSend) {
                // push() shares this Input because the first data records may already be in its
                // buffer. It returns true once its FAIL reply is sent, so one failed file doesn't
                // end the session.
                if (!push(io, in, storage, text))
                    return;
                continue;
            }
            const auto local = localPath(storage, text);
            if (id == kSyncRecv) {
                if (!local) {
                    sendFail(io, "Permission denied");
                    continue;
                }
                pull(io, *local, pulledBytes, disconnectAfter, disconnect);
            } else if (id == kSyncStat) {
                struct stat st { };
                // The reply is 16 bytes: the id, then mode, size and time as little-endian words,
                // with the mode in the place of the usual length. A missing or refused path leaves
                // all three at zero.
                Bytes reply = syncRecord(kSyncStat, 0);
                reply.resize(16, 0);
                if (local && ::stat(local->c_str(), &st) == 0) {
                    const std::uint32_t fields[3] = {static_cast<std::uint32_t>(st.st_mode),
                        static_cast<std::uint32_t>(st.st_size), static_cast<std::uint32_t>(st.st_mtime)};
                    // Size is field 1 and starts at byte 8, so 0x1234 is stored as 34 12 00 00.
                    for (int f = 0; f < 3; ++f)
                        for (int i = 0; i < 4; ++i)
                            reply[4 + 4 * f + i] = static_cast<std::uint8_t>(fields[f] >> (8 * i));
                }
                io.send(reply);
            } else {
                sendFail(io, "unknown sync request");
                return;
            }
        }
    };
}

AdbDeviceSimulator::Service shellService(const std::string& storage, const std::string& command, bool v2)
{
    return [storage, command, v2](AdbDeviceSimulator::StreamIo& io) {
        int out[2], err[2];
        // Close-on-exec keeps the original pipe ends out of the command; the copies dup2() makes
        // on 1 and 2 don't inherit the flag and stay open.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            return;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(v2 ? err[1] : out[1], 2);
            // Host input isn't passed on, so a command that reads stdin sees its end at once.
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            if (::chdir(storage.c_str()) != 0)
                ::_exit(127);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // In v2 form a packet is an id byte, a four-byte little-endian size and the data: 300
        // bytes of stdout start with 01 2C 01 00 00. Otherwise the bytes go out bare.
        const auto packet = [&](std::uint8_t id, const std::uint8_t* data, std::size_t size) {
            if (!v2)
                return io.send(Bytes(data, data + size));
            Bytes p(5 + size);
            p[0] = id;
            for (int i = 0; i < 4; ++i)
                p[1 + i] = static_cast<std::uint8_t>(size >> (8 * i));
            if (size > 0)
                std::memcpy(p.data() + 5, data, size);
            return io.send(p);
        };
        // Without v2 stderr shares the first pipe, and the second just reports its end once the
        // shell has started.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int open = 2;
        std::uint8_t buf[65536];
        while (open > 0) {
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            for (int i = 0; i < 2; ++i) {
                // poll() skips negative descriptors, which is how a finished pipe drops out. A
                // hangup counts as readable because read() must still return 0 to close that side.
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    // Index 0 becomes id 1 for stdout, index 1 becomes id 2 for stderr.
                    packet(static_cast<std::uint8_t>(i + 1), buf, static_cast<std::size_t>(n));
                } else {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        // Waiting comes after both pipes are drained, since a command blocked on a full pipe would
        // never exit.
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (v2) {
            // A command ended by a signal has no exit status and is reported as 1.
            const std::uint8_t code = WIFEXITED(status) ? static_cast<std::uint8_t>(WEXITSTATUS(status)) : 1;
            packet(3, &code, 1);
        }
    };
}

} // namespace tavelo::adb::test
