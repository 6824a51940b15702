#pragma once

#include <QThreadPool>

namespace tavelo::lan {

// The threads that read, write, hash, move and date the files of transfers, so that a slow disk never holds up the
// event loop. It lives for the process: a job may still finish after its transfer went.
QThreadPool& transferIoPool();

} // namespace tavelo::lan
