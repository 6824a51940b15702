/*
 * Works out the size a resizable dialog is shown at, how dragging one of its handles changes that
 * size, and where each handle lies. The arithmetic sits in the stateless DialogSizing; DialogRules
 * forwards calls from QML to it after turning integer handles into enum values. The caller keeps
 * the stored size and passes it in again with the next drag.
 */
#include "theme/dialog_rules.h"

#include <QPoint>

namespace tavelo::kit {

namespace {

// In a 1000 px window the cap is 1000 - 2 * 40 = 920. In a 450 px window it is 370, so a minimum
// of 400 gives 400.
qreal clampSide(qreal value, qreal minimum, qreal window)
{
    // The minimum wins when the window leaves less room than it.
    return qMax(minimum, qMin(value, window - 2 * DialogSizing::kDialogWindowMargin));
}

DialogHandle::Value handleArg(int handle)
{
    // The range test relies on Right being the first enumerator and TopLeft the last; an integer
    // outside it counts as Right.
    return handle >= DialogHandle::Right && handle <= DialogHandle::TopLeft ? static_cast<DialogHandle::Value>(handle)
                                                                            : DialogHandle::Right;
}

} // namespace

QSizeF DialogSizing::shown(QSizeF stored, QSizeF minimum, QSizeF window)
{
    return {clampSide(stored.width(), minimum.width(), window.width()),
        clampSide(stored.height(), minimum.height(), window.height())};
}

QSizeF DialogSizing::dragged(DialogHandle::Value handle, QSizeF stored, QPointF delta, QSizeF minimum, QSizeF window)
{
    // Starting from the shown size lets a drag take effect at once when the stored size exceeds
    // the window: stored 1200 in a 1000 px window shows 920, and 10 px inwards on Right gives 910.
    const QSizeF current = shown(stored, minimum, window);
    const QPoint signs = handleSigns(handle);
    return shown({current.width() + signs.x() * delta.x(), current.height() + signs.y() * delta.y()}, minimum, window);
}

QPoint DialogSizing::handleSigns(DialogHandle::Value handle)
{
    // Left and Top count negatively because moving them towards smaller coordinates has to enlarge
    // the box.
    switch (handle) {
    case DialogHandle::Right:
        return {1, 0};
    case DialogHandle::Left:
        return {-1, 0};
    case DialogHandle::Bottom:
        return {0, 1};
    case DialogHandle::Top:
        return {0, -1};
    case DialogHandle::BottomRight:
        return {1, 1};
    case DialogHandle::BottomLeft:
        return {-1, 1};
    case DialogHandle::TopRight:
        return {1, -1};
    case DialogHandle::TopLeft:
        break;
    }
    return {-1, -1};
}

QRectF DialogSizing::handleRect(DialogHandle::Value handle, QSizeF box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const qreal o = kHandleOverhang;
    const qreal band = kEdgeBand;
    const qreal c = kCornerSize;
    // A 400 x 300 box gives Right (397, 6, 6, 288) and BottomRight (391, 291, 12, 12). They
    // overlap between y 291 and 294, so the stacking order decides which one gets the pointer
    // there.
    switch (handle) {
    case DialogHandle::Right:
        return {w - o, band, band, h - 2 * band};
    case DialogHandle::Left:
        return {-o, band, band, h - 2 * band};
    case DialogHandle::Bottom:
        return {band, h - o, w - 2 * band, band};
    case DialogHandle::Top:
        return {band, -o, w - 2 * band, band};
    case DialogHandle::BottomRight:
        return {w - c + o, h - c + o, c, c};
    case DialogHandle::BottomLeft:
        return {-o, h - c + o, c, c};
    case DialogHandle::TopRight:
        return {w - c + o, -o, c, c};
    case DialogHandle::TopLeft:
        break;
    }
    return {-o, -o, c, c};
}

Qt::CursorShape DialogSizing::handleCursor(DialogHandle::Value handle)
{
    switch (handle) {
    case DialogHandle::Right:
    case DialogHandle::Left:
        return Qt::SizeHorCursor;
    case DialogHandle::Bottom:
    case DialogHandle::Top:
        return Qt::SizeVerCursor;
    case DialogHandle::BottomRight:
    case DialogHandle::TopLeft:
        return Qt::SizeFDiagCursor;
    case DialogHandle::BottomLeft:
    case DialogHandle::TopRight:
        break;
    }
    return Qt::SizeBDiagCursor;
}

QSizeF DialogRules::shown(QSizeF stored, QSizeF minimum, QSizeF window) const
{
    return DialogSizing::shown(stored, minimum, window);
}

QSizeF DialogRules::dragged(int handle, QSizeF stored, QPointF delta, QSizeF minimum, QSizeF window) const
{
    return DialogSizing::dragged(handleArg(handle), stored, delta, minimum, window);
}

QRectF DialogRules::handleRect(int handle, QSizeF box) const
{
    return DialogSizing::handleRect(handleArg(handle), box);
}

int DialogRules::handleCursor(int handle) const
{
    return DialogSizing::handleCursor(handleArg(handle));
}

} // namespace tavelo::kit
