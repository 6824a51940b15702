/*
 * Joins the executable's folder and a relative name, without checking that the file exists.
 */
#include "app_paths.h"

#include <QCoreApplication>
#include <QDir>

namespace tavelo {

QString appAssetPath(const QString& relative)
{
    return QDir::cleanPath(
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tavelo-transfer/") + relative);
}

} // namespace tavelo
