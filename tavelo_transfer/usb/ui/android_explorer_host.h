#pragma once

// The root's host of the phones' explorer pages: the pages belong to it, not to the device panel whose button opened
// them, so a page stays while the panels change under it (a phone's panel swapped for another, the selection moving
// on) and closes when its phone leaves the cable.
//
//   AndroidExplorerHost.qml (the root's slot "androidExplorerHost") holds one AndroidExplorerHostController:
//   onOpenRequested: (serial, name) => open a page        onPhoneGone: (serial) => close that page
//
// Once a host exists the mount controls leave the opening to it (AndroidExplorerProviders::explorerHosted). A phone
// is gone when a poll of the ADB devices no longer lists its serial at all; its page is asked to close and a notice
// names the phone. A copy that is under way ends by itself (its pull fails, its partial file is removed and its
// progress notice says so).

#include "usb/application/android_explorer_session.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tavelo::l10n {
class AppLocalizations;
}

namespace tavelo::usb {

class AndroidExplorerProviders;

class AndroidExplorerHostController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)

public:
    explicit AndroidExplorerHostController(QObject* parent = nullptr);
    // With the given providers in place of the installed ones (tests).
    explicit AndroidExplorerHostController(AndroidExplorerProviders* providers, QObject* parent = nullptr);
    ~AndroidExplorerHostController() override;

    QString language() const;
    void setLanguage(const QString& setting);

    // The page of this phone is open / closed (from the view).
    Q_INVOKABLE void pageOpened(const QString& serial, const QString& name);
    Q_INVOKABLE void pageClosed(const QString& serial);

Q_SIGNALS:
    void openRequested(const QString& serial, const QString& name);
    // The phone of an open page left the cable: the view closes that page.
    void phoneGone(const QString& serial);
    void languageChanged();

private:
    void _onPoll();

    QPointer<AndroidExplorerProviders> _providers;
    std::shared_ptr<const l10n::AppLocalizations> _texts;
    QHash<QString, QString> _open; // serial -> name of the open pages
};

} // namespace tavelo::usb
