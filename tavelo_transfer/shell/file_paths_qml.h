#pragma once

// The path helpers, the file manager and the Flatpak flag for QML, as the singleton `FilePaths` of Tavelo.App.
//
//   FileBreadcrumbBar {
//       rootPath: FilePaths.breadcrumbRoot(folder, "/")
//       segments: FilePaths.breadcrumbSegments(folder, "/")   // [{label, path}, ...]
//   }
//   onDoubleClicked: FilePaths.openInFileManager(path)

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tavelo::shared {

class FilePaths : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // flatpakProvider(): the same value for the whole run.
    Q_PROPERTY(bool flatpak READ flatpak CONSTANT)
public:
    using QObject::QObject;

    bool flatpak() const;

    Q_INVOKABLE QString breadcrumbRoot(const QString& path, const QString& separator) const;
    // The segments as maps {"label", "path"}.
    Q_INVOKABLE QVariantList breadcrumbSegments(const QString& path, const QString& separator) const;
    Q_INVOKABLE QString extensionOf(const QString& fileName) const;
    Q_INVOKABLE QString fileGlyph(const QString& extension) const;
    // Start the file manager and return at once; a failure to start is logged.
    Q_INVOKABLE void openInFileManager(const QString& path);
    Q_INVOKABLE void revealInFileManager(const QString& path);
};

} // namespace tavelo::shared
