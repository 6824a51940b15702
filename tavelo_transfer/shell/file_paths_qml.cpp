/*
 * Gives QML access to the shared path and file manager functions, converting their results to
 * types QML can read. The path helpers answer directly, while the two file manager calls run as
 * coroutines whose outcome only reaches the log.
 */
#include "file_paths_qml.h"

#include "shared/platform/file_icon.h"
#include "shared/platform/flatpak.h"
#include "shared/platform/open_path.h"
#include "shared/platform/path_breadcrumb.h"
#include "shared/platform/system_file_icons.h"
#include "tavelo_shared_platform_log.h"

namespace tavelo::shared {

namespace {

// A Status that tests false carries the error text; a success logs nothing.
void logFailure(const QString& what, const QString& path, const Status& status)
{
    if (!status)
        qCWarning(lcTaveloSharedPlatform).noquote()
            << "[FileManager] could not" << what << path << ":" << QString::fromStdString(status.error());
}

} // namespace

bool FilePaths::flatpak() const
{
    return flatpakProvider();
}

QString FilePaths::breadcrumbRoot(const QString& path, const QString& separator) const
{
    // The shared:: prefix is needed: the unqualified name would find this member function instead
    // of the free one.
    return shared::breadcrumbRoot(path, separator);
}

QVariantList FilePaths::breadcrumbSegments(const QString& path, const QString& separator) const
{
    QVariantList list;
    // Each segment becomes a map so that a QML delegate can read label and path by name; the order
    // is kept.
    for (const BreadcrumbSegment& segment : shared::breadcrumbSegments(path, separator))
        list.append(QVariantMap{{QStringLiteral("label"), segment.label}, {QStringLiteral("path"), segment.path}});
    return list;
}

QString FilePaths::extensionOf(const QString& fileName) const
{
    return SystemFileIcons::extensionOf(fileName);
}

QString FilePaths::fileGlyph(const QString& extension) const
{
    return getFileIcon(extension);
}

void FilePaths::openInFileManager(const QString& path)
{
    // The path is captured by copy because the reference may be gone when the coroutine finishes.
    // Passing this as context drops the callback if the object is destroyed first.
    QCoro::connect(shared::openInFileManager(path), this,
        [path](const Status& status) { logFailure(QStringLiteral("open"), path, status); });
}

void FilePaths::revealInFileManager(const QString& path)
{
    QCoro::connect(shared::revealInFileManager(path), this,
        [path](const Status& status) { logFailure(QStringLiteral("show"), path, status); });
}

} // namespace tavelo::shared
