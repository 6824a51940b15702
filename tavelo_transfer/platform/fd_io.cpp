/*
 * Writes in a loop, as write() may take fewer bytes than asked: if 4 of 10 are taken, the next
 * call offers the other 6.
 */
#include "platform/fd_io.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tavelo {

bool writeAllToFd(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace tavelo
