/*
 * Reduces peer paths to plain segments; joining and the reserved-name test both work on that same
 * list, so the names tested are the names used.
 */
#include "transfer_paths.h"

#include <QRegularExpression>
#include <QStringList>

namespace tavelo::lan {

namespace {

QStringList safeSegments(const QString& path)
{
    static const QRegularExpression kSeparators(QStringLiteral("[/\\\\]"));
    QStringList kept;
    for (const QString& segment : path.split(kSeparators, Qt::SkipEmptyParts))
        if (segment != u"." && segment != u"..")
            kept.append(segment);
    return kept;
}

}  // namespace

// For example "..\a//./b" leaves "a" and "b" and gives "a/b", while "../.." gives "unnamed_file".
QString sanitizeRelativePath(const QString& path)
{
    // Leading separators vanish with the empty segments they leave.
    const QStringList segments = safeSegments(path);
    return segments.isEmpty() ? QStringLiteral("unnamed_file") : segments.join(u'/');
}

bool isReservedRelativePath(const QString& path)
{
    // A match at any depth counts: "x/.tavelo-resume/y" and "x.tavelopart/y" are both reserved.
    for (const QString& segment : safeSegments(path))
        if (segment == kResumeFolderName || segment.endsWith(kPartialSuffix))
            return true;
    return false;
}

}  // namespace tavelo::lan
