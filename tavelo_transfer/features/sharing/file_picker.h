#pragma once

#include <qcoro/qcorotask.h>

#include <QDBusConnection>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace tavelo::sharing {

// What to pick.
struct PickRequest {
    QString title;
    bool folder = false; // a folder instead of files
    bool multiple = false; // several files
    QString startFolder; // the folder the picker opens in (a local path); empty: the picker's own choice
};

// The system's file and folder picker. A pick answers the local paths picked (empty when the user cancelled), or
// nothing when this picker cannot ask (no portal on the bus): the views then show Qt Quick's own dialog.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual QCoro::Task<std::optional<QStringList>> pick(PickRequest request) = 0;
};

// The desktop portal's FileChooser (org.freedesktop.portal.FileChooser.OpenFile) on the session bus, or on the
// bus given. The request's Response signal is subscribed to before the call (its object path is predicted from
// our handle token), so an answer cannot be missed. The start folder goes as the option "current_folder" (the
// path's bytes, NUL-terminated). A bus without the portal, an error reply or no answer within
// `callTimeout` to the call itself counts as "cannot ask"; the user's own time in the dialog is not limited.
class PortalFilePicker final : public FilePicker {
public:
    explicit PortalFilePicker(QDBusConnection bus = QDBusConnection::sessionBus(),
        std::chrono::milliseconds callTimeout = std::chrono::seconds(5));
    QCoro::Task<std::optional<QStringList>> pick(PickRequest request) override;

private:
    QDBusConnection _bus;
    std::chrono::milliseconds _callTimeout;
};

} // namespace tavelo::sharing
