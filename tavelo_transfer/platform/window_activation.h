#pragma once

// Bringing the main window forward as far as the desktop allows:
//
//   offerActivationToken(token);                       // a click on our notification came with the desktop's token
//   const QStringList done = bringWindowForward(window); // {"restored from minimised", "raised", "activation
//   requested"}
//
// A minimised window gets its normal state back (a maximised one stays maximised), a hidden one is shown, then it
// is raised and asked to be activated. The desktop's activation token, when one was offered since the last call,
// goes with the request (Wayland reads it as the xdg-activation token; an X11 window manager is asked through
// _NET_ACTIVE_WINDOW alone) and is used once. The answer names the steps taken, for the log.

#include <QString>
#include <QStringList>

class QWindow;

namespace tavelo {

// Keeps `token` for the next bringWindowForward; an empty token is ignored.
void offerActivationToken(const QString& token);

QStringList bringWindowForward(QWindow& window);

} // namespace tavelo
