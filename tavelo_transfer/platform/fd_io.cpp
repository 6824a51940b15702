#include "platform/fd_io.h"

#include <cerrno>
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

} // namespace tavelo
