#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tavelo::shell {

// Where file and folder dialogs start, as the singleton `DialogFolders` of Tavelo.App: in the folder last used for
// the same purpose during this run, else in the home folder (the Downloads folder for "download"); never in the
// process's working directory.
//
//   FileDialog {
//       currentFolder: DialogFolders.startFolder("sendFiles")
//       onAccepted: DialogFolders.remember("sendFiles", selectedFiles)
//   }
//
// A remembered folder that no longer exists is passed over. QML and the C++ callers of the desktop's own picker share
// one memory: DialogFolders::shared().
class DialogFolders : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // The process-wide memory, which is also the QML singleton.
    static DialogFolders* shared();
    static DialogFolders* create(QQmlEngine*, QJSEngine*);

    // The folder to start in, as a file URL.
    Q_INVOKABLE QUrl startFolder(const QString& purpose) const;
    // Remembers the folder of a choice: `chosen` is a folder's path or URL, or a file's, or a list of them (the
    // folder of the first one).
    Q_INVOKABLE void remember(const QString& purpose, const QVariant& chosen, bool isFolder = false);

    // The local path that startFolder names.
    QString startPath(const QString& purpose) const;

private:
    QHash<QString, QString> _last;
};

} // namespace tavelo::shell
