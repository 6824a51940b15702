#pragma once

// The legal pages' reach to the documents holder, as the QML singleton `LegalViews` of Tavelo.Legal. The application
// (or a test) installs the holder before the views load:
//   LegalViews::install(&documents);

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tavelo::legal {

class LegalDocuments;

class LegalViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject* documents READ documents CONSTANT)
public:
    using QObject::QObject;

    static void install(LegalDocuments* documents);
    static LegalViews* create(QQmlEngine*, QJSEngine*);

    QObject* documents() const;
};

} // namespace tavelo::legal
