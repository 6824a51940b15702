#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace tavelo::shell {

// The product's mark, drawn from a fixed geometry designed in a 560 x 560 box, centred and scaled into the
// largest square of the given size: two opposed curved arrows (the upper pointing right, the lower left), each
// starting from a dot.
void paintTaveloMark(QPainter& painter, QSizeF size, const QColor& color);

// The mark for QML; `color` is set by the caller (the theme's primary colour where none is given).
class TaveloMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit TaveloMark(QQuickItem* parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void colorChanged();

private:
    QColor _color{Qt::black};
};

} // namespace tavelo::shell
