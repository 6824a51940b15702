#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace tavelo::kit {

namespace DialogHandle {
Q_NAMESPACE
QML_ELEMENT
// The resize handles of a TvDialog in stacking order (later ones lie above earlier ones).
enum Value { Right, Left, Bottom, Top, BottomRight, BottomLeft, TopRight, TopLeft };
Q_ENUM_NS(Value)
} // namespace DialogHandle

// Size rules of the kit dialog. The dialog keeps kDialogWindowMargin px from every window edge, so its box is at most
// the window minus twice that; a box never gets smaller than its minimum, even when the window is too small for
// both (the minimum wins).
struct DialogSizing {
    static constexpr qreal kDialogWindowMargin = 40;
    static constexpr qreal kEdgeBand = 6; // width of an edge handle, centred on the edge
    static constexpr qreal kCornerSize = 12; // a corner handle reaches 3 px beyond both edges
    static constexpr qreal kHandleOverhang = 3;

    // The size shown for a stored size: each side clamped to [minimum, window - 80].
    static QSizeF shown(QSizeF stored, QSizeF minimum, QSizeF window);
    // One drag update of a handle by `delta`: the shown size plus the handle's change, clamped; the dialog stays
    // centred, so both opposite edges move. The result is the new stored size.
    static QSizeF dragged(DialogHandle::Value handle, QSizeF stored, QPointF delta, QSizeF minimum, QSizeF window);
    // Where a handle lies, relative to a box of `box` size.
    static QRectF handleRect(DialogHandle::Value handle, QSizeF box);
    static Qt::CursorShape handleCursor(DialogHandle::Value handle);
    // The signs of (dx, dy) in a handle's change of (width, height).
    static QPoint handleSigns(DialogHandle::Value handle);
};

// DialogSizing for QML (the singleton `DialogRules` of Tavelo.Kit); handles are passed as their integers.
class DialogRules final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QSizeF shown(QSizeF stored, QSizeF minimum, QSizeF window) const;
    Q_INVOKABLE QSizeF dragged(int handle, QSizeF stored, QPointF delta, QSizeF minimum, QSizeF window) const;
    Q_INVOKABLE QRectF handleRect(int handle, QSizeF box) const;
    Q_INVOKABLE int handleCursor(int handle) const;
};

} // namespace tavelo::kit
