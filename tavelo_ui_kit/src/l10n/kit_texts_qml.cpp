/*
 * Gives C++ callers and the QML engine the same text object, created on first use as a child of
 * the application object.
 */
#include "l10n/kit_texts_qml.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

namespace tavelo::l10n {

KitTexts* KitTexts::instance()
{
    static QPointer<KitTexts> global;
    if (!global) {
        global = new KitTexts(QCoreApplication::instance());
    }
    return global;
}

KitTexts* KitTexts::create(QQmlEngine*, QJSEngine*)
{
    KitTexts* texts = instance();
    // Keeps the engine from deleting an object that C++ code also uses.
    QJSEngine::setObjectOwnership(texts, QJSEngine::CppOwnership);
    return texts;
}

} // namespace tavelo::l10n
