#pragma once

// What a Qt Quick Test binary of the App's views does with its engine: the module import path, the tinted-SVG image
// provider, and two context properties: `artifactDir` (TAVELO_ARTIFACT_DIR, else the temporary folder; made if
// missing) and `fixture` (the test's own objects).

#include "shell/tinted_svg_provider.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>

namespace tavelo::test {

inline void prepareAppQmlEngine(QQmlEngine& engine, QObject* fixture)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.addImageProvider(shell::TintedSvgProvider::kId, new shell::TintedSvgProvider);
    const QString dir = qEnvironmentVariable("TAVELO_ARTIFACT_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    engine.rootContext()->setContextProperty(QStringLiteral("artifactDir"), dir);
    engine.rootContext()->setContextProperty(QStringLiteral("fixture"), fixture);
}

} // namespace tavelo::test
