#pragma once

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tavelo::lan {
class TransferService;
}

namespace tavelo::sharing {

class FilePicker;
class SharingNotifier;

// The sharing views' reach to their holder and the service, as the QML singleton `SharingViews` of
// Tavelo.Sharing. The application (or a test) installs them before the views load:
//   SharingViews::install(&sharing, &service);
class SharingViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject* sharing READ sharing CONSTANT)
public:
    using QObject::QObject;

    static void install(SharingNotifier* sharing, lan::TransferService* service);
    // The system picker the views ask first (the desktop portal unless replaced; null: always Qt Quick's dialog).
    static void installPicker(std::shared_ptr<FilePicker> picker);
    static SharingViews* create(QQmlEngine*, QJSEngine*);

    QObject* sharing() const;

    // Starts a link share for the picked files (file URLs or paths) and shows the share dialog over the context's
    // window while it runs; the server stops once the dialog has closed. Nothing for an empty list.
    Q_INVOKABLE void shareFilesByLink(QQuickItem* context, const QStringList& files);
    // Shows the share dialog of a session (a ShareLinkSession) over the context's window; the dialog finishes and
    // deletes the session once closed. Gives the dialog, or null (the session then finished at once).
    static QObject* showShareLinkDialog(QQuickItem* context, QObject* session);
    // Asks the system picker for a folder or files; `done` gets the picked paths (an empty list when cancelled),
    // or null when the picker cannot ask, so that the view opens Qt Quick's own dialog.
    Q_INVOKABLE void pick(bool folder, bool multiple, const QString& title, const QJSValue& done);
    // Local paths of picked file URLs.
    Q_INVOKABLE static QStringList localPaths(const QStringList& urls);
};

} // namespace tavelo::sharing
