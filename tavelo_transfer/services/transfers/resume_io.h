#pragma once

#include <QThreadPool>

namespace tavelo::lan {

// The one worker thread of all resume file work (sidecars, partial-file checks), so that a write and a
// later delete of the same sidecar never overtake each other.
QThreadPool& resumeIoPool();

} // namespace tavelo::lan
