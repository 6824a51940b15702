#pragma once

// The rules of the Android explorer's small views, for QML as the singleton `UsbViewRules` of Tavelo.Usb.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavelo::usb {

// The length of the part of a name that a rename selects first: before the last ".", so typing keeps the extension;
// the whole name when it has no "." or starts with its only one (".nomedia").
int nameSelectionLength(const QString& name);
// What a name dialog gives: the text without surrounding white space.
QString submittedName(const QString& text);

class UsbViewRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static int nameSelectionLength(const QString& name) { return usb::nameSelectionLength(name); }
    Q_INVOKABLE static QString submittedName(const QString& text) { return usb::submittedName(text); }
    // The left inset of a folder tree row at `depth`.
    Q_INVOKABLE static qreal treeRowIndent(int depth) { return 6 + 12 * depth; }
};

} // namespace tavelo::usb
