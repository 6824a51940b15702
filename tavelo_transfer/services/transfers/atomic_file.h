#pragma once

#include "platform/result.h"

#include <QByteArray>
#include <QString>

namespace tavelo::lan {

// Writes `data` to "<path>.tmp", flushes it to disk and renames it over `path`, creating the parent folders
// first. A crash at any moment leaves either the old file or the new one under `path`. Blocking: call it
// from a worker thread.
[[nodiscard]] Status writeFileAtomically(const QString& path, const QByteArray& data);

} // namespace tavelo::lan
