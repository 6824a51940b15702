#pragma once

// Splits a path into the root a breadcrumb bar shows and the clickable segments below it.
//
//   breadcrumbRoot("/home/me/Documents", "/")      -> "/"
//   breadcrumbSegments("/home/me/Documents", "/")  -> home → /home, me → /home/me, Documents → /home/me/Documents
//   breadcrumbRoot("C:\\Users\\me", "\\")          -> "C:\\"
//   breadcrumbSegments("\\\\srv\\share\\dir", "\\") -> dir → \\srv\share\dir
//
// Three shapes: paths under one root, drive-letter paths and UNC paths (two backslashes, server, share). The last two
// count only when the separator is a backslash (remote Windows paths); with "/" a component "C:" is ordinary.
// Doubled, leading and trailing separators add nothing; a relative path is made absolute ("a/b" gives /a and /a/b).
// Any text is accepted; nothing fails.

#include <QList>
#include <QString>

namespace tavelo::shared {

struct BreadcrumbSegment {
    QString label; // the one path component the bar shows
    QString path; // the full path a click on it opens

    bool operator==(const BreadcrumbSegment&) const = default;
    // "BreadcrumbSegment(<label> → <path>)", for logs.
    QString toString() const;
};

QString breadcrumbRoot(const QString& path, const QString& separator);
QList<BreadcrumbSegment> breadcrumbSegments(const QString& path, const QString& separator);

} // namespace tavelo::shared
