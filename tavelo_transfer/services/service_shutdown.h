#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>

namespace tavelo::lan {

class NativeTransferService;

// What the engine does when the application quits, before it is destroyed:
//   co_await disposeTransferService(service);   // then destroy the service, then the application object
// Every receive under way ends as if its connection broke (its partial file and resume sidecar stay, so the same
// files sent again continue where they stopped) once the bytes already received are on disk; every other
// transfer under way ends as cancelled. Each gets its history record; the nonce cache is written and the history
// writes have finished when it returns. Receives that have not ended within `receiveLimit` are left to the
// service's destruction (which still writes their resume state).
inline constexpr std::chrono::milliseconds kReceiveEndLimit{2000};
QCoro::Task<void> disposeTransferService(
    NativeTransferService& service, std::chrono::milliseconds receiveLimit = kReceiveEndLimit);

} // namespace tavelo::lan
