#pragma once

#include "services/records/models.h"

#include <QColor>
#include <QString>

#include <optional>

namespace tavelo::shell {

// The status line of a transfer: a spinning ring when busy, else a dot in `dotColor` (the secondary text colour
// when absent), and a fixed English label.
struct StatusLine {
    bool busy = false;
    QString label;
    std::optional<QColor> dotColor;

    friend bool operator==(const StatusLine&, const StatusLine&) = default;
};

// `preparing` counts only while the transfer is still pending (a send hashing its files).
StatusLine transferStatusLine(lan::TransferState state, bool preparing);

} // namespace tavelo::shell
