#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavelo::kit {

// Names from elsewhere as the screens show them (the singleton `ShownText` of Tavelo.Kit): a peer's device and file
// names, received paths and a phone's entries go through `of` on their way to a Text, so that bidirectional controls
// read as "[U+202E]" and the characters on screen come in the name's own order (platform/visible_controls.h).
//
//   Text { text: Kit.ShownText.of(root.offer.senderName || ""); textFormat: Text.PlainText }
class ShownText final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShownText)
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QString of(const QString& text) const;
};

} // namespace tavelo::kit
