/*
 * Builds breadcrumbs from the text of a path, without asking the file system. The root and the
 * segments are worked out separately but test for the same shapes in the same order, UNC, then
 * drive, then the rest. They have to agree, because the segments leave out just those components
 * that the root shows.
 */
#include "path_breadcrumb.h"

#include <QStringList>

namespace tavelo::shared {

namespace {

const QString kBackslash = QStringLiteral("\\");
const QString kUncPrefix = QStringLiteral("\\\\");

// An empty separator would make split cut between all characters, so the whole path counts as one
// component instead.
QStringList componentsOf(const QString& path, const QString& separator)
{
    if (separator.isEmpty())
        return path.isEmpty() ? QStringList{} : QStringList{path};
    return path.split(separator, Qt::SkipEmptyParts);
}

bool isUnc(const QString& path, const QString& separator)
{
    return separator == kBackslash && path.startsWith(kUncPrefix);
}

QStringList uncComponents(const QString& path)
{
    return path.mid(2).split(kBackslash, Qt::SkipEmptyParts);
}

// One ASCII letter and a colon, nothing else.
bool isDrive(const QString& component)
{
    if (component.size() != 2 || component[1] != QLatin1Char(':'))
        return false;
    const char16_t c = component[0].unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

} // namespace

QString BreadcrumbSegment::toString() const
{
    return QStringLiteral("BreadcrumbSegment(%1 \u2192 %2)").arg(label, path);
}

QString breadcrumbRoot(const QString& path, const QString& separator)
{
    if (isUnc(path, separator)) {
        const QStringList parts = uncComponents(path);
        // A server without a share, such as \\srv, is no root yet; breadcrumbSegments gives no
        // segments for it either.
        if (parts.size() < 2)
            return kUncPrefix;
        return kUncPrefix + parts[0] + kBackslash + parts[1];
    }
    const QStringList parts = componentsOf(path, separator);
    if (separator != kBackslash || parts.isEmpty())
        return separator;
    // The separator belongs to the root: on Windows a bare "C:" means the current folder of that
    // drive, not its top.
    if (isDrive(parts.first()))
        return parts.first() + separator;
    return separator;
}

QList<BreadcrumbSegment> breadcrumbSegments(const QString& path, const QString& separator)
{
    QList<BreadcrumbSegment> segments;
    if (isUnc(path, separator)) {
        const QStringList parts = uncComponents(path);
        if (parts.size() < 2)
            return segments;
        // Server and share start the path but make no segment: \\srv\share\a\b gives a with
        // \\srv\share\a, then b with \\srv\share\a\b.
        QString current = kUncPrefix + parts[0] + kBackslash + parts[1];
        for (qsizetype i = 2; i < parts.size(); ++i) {
            current += kBackslash + parts[i];
            segments.append({parts[i], current});
        }
        return segments;
    }
    const QStringList parts = componentsOf(path, separator);
    const bool drivePath = separator == kBackslash && !parts.isEmpty() && isDrive(parts.first());
    QString joined;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (drivePath) {
            joined = i == 0 ? parts[i] : joined + separator + parts[i];
            if (i == 0)
                continue; // the drive itself: the root shows it
            segments.append({parts[i], joined.endsWith(separator) ? joined : joined + separator});
        } else {
            joined += separator + parts[i];
            segments.append({parts[i], joined});
        }
    }
    return segments;
}

} // namespace tavelo::shared
