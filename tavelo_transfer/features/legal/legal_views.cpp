/*
 * Hands QML the documents holder through a process-wide pointer that install() sets; being a
 * QPointer, it reads as null once the holder is destroyed.
 */
#include "features/legal/legal_views.h"

#include "features/legal/legal_documents.h"

#include <QPointer>
#include <QQmlEngine>

namespace tavelo::legal {

namespace {
QPointer<LegalDocuments> g_documents;
}

void LegalViews::install(LegalDocuments* documents)
{
    g_documents = documents;
}

LegalViews* LegalViews::create(QQmlEngine* engine, QJSEngine*)
{
    return new LegalViews(engine);
}

QObject* LegalViews::documents() const
{
    return g_documents.data();
}

} // namespace tavelo::legal
