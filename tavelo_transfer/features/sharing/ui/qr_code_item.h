#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tavelo::sharing {

// The modules of a QR code for a text (error correction level L or M, the smallest version that holds it): a
// square image with one pixel per module and no quiet zone; the null image when the text does not fit.
QImage qrModules(const QByteArray& text, bool levelL = false);

// A QR code on a white tile with rounded corners: the code scaled to whole pixels per module (crisp edges),
// centred inside `margin`. QML type QrCode of Tavelo.Sharing.
//   QrCode { text: session.url; width: 148; height: 148; radius: 6; margin: 8 }
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(qreal radius MEMBER _radius NOTIFY changed)
    Q_PROPERTY(qreal margin MEMBER _margin NOTIFY changed)
    Q_PROPERTY(bool levelL MEMBER _levelL NOTIFY changed)
public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);
    QString text() const { return _text; }
    void setText(const QString& text);
    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

private:
    QString _text;
    QImage _modules;
    qreal _radius = 6;
    qreal _margin = 8;
    bool _levelL = false;
};

} // namespace tavelo::sharing
