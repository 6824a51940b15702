#pragma once

#include <QString>

#include <memory>

namespace tavelo {

// The system clipboard, plain text only. The LAN engine's clipboard sync reads it once a second and writes texts
// that paired devices push.
class SystemClipboard {
public:
    virtual ~SystemClipboard() = default;
    // The clipboard's plain text; the empty text when it holds none.
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};

// The clipboard of the desktop session (X11 or Wayland) through the GUI application's clipboard. In a process
// without a GUI application it holds nothing and drops what is written to it.
std::shared_ptr<SystemClipboard> desktopClipboard();

} // namespace tavelo
