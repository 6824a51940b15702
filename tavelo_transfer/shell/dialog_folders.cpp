/*
 * Remembers one folder per purpose and offers it as the start of the next dialog. remember()
 * reduces a dialog's result to a local folder path, and startPath() checks that path against the
 * disk each time before falling back. The map lives in memory only and is shared by QML and C++
 * through a single object.
 */
#include "dialog_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QStandardPaths>

namespace tavelo::shell {

namespace {

QString dialogLocalPath(const QVariant& value)
{
    // Strings and URLs are kept out of the list branch, as they are single values; of a list only
    // the first entry counts.
    if (value.canConvert<QVariantList>() && value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QUrl) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QString() : dialogLocalPath(list.first());
    }
    const QUrl url = value.typeId() == QMetaType::QUrl ? value.toUrl() : QUrl(value.toString());
    if (url.isLocalFile())
        return url.toLocalFile();
    // A plain path such as /home/a has no file scheme, so it fails the URL test and is accepted
    // here if absolute. Remote URLs and relative paths give an empty result.
    const QString text = value.toString();
    return QDir::isAbsolutePath(text) ? text : QString();
}

} // namespace

DialogFolders* DialogFolders::shared()
{
    static DialogFolders* const folders = new DialogFolders;
    return folders;
}

DialogFolders* DialogFolders::create(QQmlEngine*, QJSEngine*)
{
    DialogFolders* folders = shared();
    // The object outlives any one engine, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(folders, QJSEngine::CppOwnership);
    return folders;
}

QString DialogFolders::startPath(const QString& purpose) const
{
    const QString last = _last.value(purpose);
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    if (purpose == QLatin1String("download")) {
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (!downloads.isEmpty() && QFileInfo(downloads).isDir())
            return downloads;
    }
    return QDir::homePath();
}

QUrl DialogFolders::startFolder(const QString& purpose) const
{
    return QUrl::fromLocalFile(startPath(purpose));
}

void DialogFolders::remember(const QString& purpose, const QVariant& chosen, bool isFolder)
{
    const QString path = dialogLocalPath(chosen);
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // For a file the containing folder is kept: /a/b.txt gives /a. With isFolder set the path is
    // taken as it is, even if it is not on disk.
    _last.insert(purpose, isFolder || info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

} // namespace tavelo::shell
