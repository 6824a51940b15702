#pragma once

#include "tap_buffer.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tavelo::shell {

// The dashed circle of an unpaired device as a view (`DashedCircle` of Tavelo.App).
class DashedCircleItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(DashedCircle)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
public:
    explicit DashedCircleItem(QQuickItem* parent = nullptr);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void colorChanged();

private:
    QColor _color = Qt::gray;
};

// One row's tap splitter (`TapBuffer` of Tavelo.App): handle() emits tapped or doubleTapped, synchronously.
class TapBufferQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TapBuffer)
public:
    using QObject::QObject;
    Q_INVOKABLE void handle();

Q_SIGNALS:
    void tapped();
    void doubleTapped();

private:
    TapBuffer _buffer;
};

} // namespace tavelo::shell
