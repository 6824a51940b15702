#pragma once

#include <QtGlobal>

namespace tavelo {

// Writes all of `size` bytes to a descriptor, retrying after signals; false with errno set on failure.
[[nodiscard]] bool writeAllToFd(int fd, const char* data, qint64 size);

} // namespace tavelo
