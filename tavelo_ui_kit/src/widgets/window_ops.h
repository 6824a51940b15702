#pragma once

#include <QJSValue>
#include <QObject>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace tavelo::kit {

// The window-manager operations of the kit's CustomTitleBar, answered asynchronously through a callback, as a
// window manager answers. Tests give the bar an object of their own with the same four functions:
//
//     isMaximized(window, done)            done(true | false), or done(null) when it failed
//     setMaximized(window, maximized, done) done(true) once done, done(false) when it failed
//     startMove(window)                    starts the window manager's move of the window
class WindowOps : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    Q_INVOKABLE void isMaximized(QWindow* window, const QJSValue& done) const;
    Q_INVOKABLE void setMaximized(QWindow* window, bool maximized, const QJSValue& done) const;
    Q_INVOKABLE bool startMove(QWindow* window) const;
};

} // namespace tavelo::kit
