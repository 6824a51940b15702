#pragma once

// The keys of the drags made inside the App (Qt Quick's internal drags), one list for the items that start them and
// the drop areas that take them. In QML: `Drag.keys: [DragKeys.localPaths]`, `keys: [DragKeys.localPaths]`.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavelo::shell {

// Local files and folders: the dragged item has `paths`, a list of absolute paths. Given by the explorer's local
// rows; taken by the explorer's remote pane and the ring's device nodes.
inline constexpr auto kLocalPathsDragKey = "tavelo/local-paths";
// One entry of the explorer's remote pane: the page's payload is {remotePath, name}. Taken by the local pane.
inline constexpr auto kRemoteEntryDragKey = "tavelo/remote-entry";

class DragKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString localPaths READ localPaths CONSTANT)
    Q_PROPERTY(QString remoteEntry READ remoteEntry CONSTANT)
public:
    using QObject::QObject;
    QString localPaths() const { return QString::fromLatin1(kLocalPathsDragKey); }
    QString remoteEntry() const { return QString::fromLatin1(kRemoteEntryDragKey); }
};

} // namespace tavelo::shell
