/*
 * Maps a transfer's state to the label, busy flag and dot colour of its status line. Only
 * completed and failed carry a colour of their own.
 */
#include "status_dot.h"

namespace tavelo::shell {

StatusLine transferStatusLine(lan::TransferState state, bool preparing)
{
    using lan::TransferState;
    switch (state) {
    case TransferState::pending:
        if (preparing)
            return {true, QStringLiteral("Preparing"), std::nullopt};
        return {false, QStringLiteral("Waiting"), std::nullopt};
    case TransferState::inProgress:
        return {true, QStringLiteral("In Progress"), std::nullopt};
    case TransferState::paused:
        return {false, QStringLiteral("Paused"), std::nullopt};
    case TransferState::completed:
        return {false, QStringLiteral("Completed"), QColor(0x10, 0xB9, 0x81)};
    case TransferState::failed:
        return {false, QStringLiteral("Failed"), QColor(0xEF, 0x44, 0x44)};
    case TransferState::cancelled:
        return {false, QStringLiteral("Cancelled"), std::nullopt};
    }
    // Reached only by a value outside the enumerators above, which then reads as a waiting
    // transfer.
    return {false, QStringLiteral("Waiting"), std::nullopt};
}

} // namespace tavelo::shell
