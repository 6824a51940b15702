#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavelo::kit {

// The system clipboard for the kit's QML (the singleton `Clipboard` of Tavelo.Kit).
class KitClipboard final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Clipboard)
    QML_SINGLETON

public:
    using QObject::QObject;

    // Puts plain text on the clipboard; false when the application has none.
    Q_INVOKABLE bool setText(const QString& text) const;
    Q_INVOKABLE QString text() const;
};

} // namespace tavelo::kit
