#pragma once

#include <QString>
#include <QtGlobal>

namespace tavelo {

// Writes all of `size` bytes to a descriptor, retrying after signals; false with errno set on failure.
[[nodiscard]] bool writeAllToFd(int fd, const char* data, qint64 size);

// The system's text for an errno value, in the locale's encoding.
QString systemErrorText(int error);

} // namespace tavelo
