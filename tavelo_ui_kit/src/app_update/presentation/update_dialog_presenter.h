#pragma once

// The update dialogs' view of one controller for QML: the check dialog's body and the details dialog's content as
// maps that follow every change of the controller, and the controller's operations the dialogs' buttons run.
//
//   UpdateDialogPresenter presenter(&controller, labels, openUrl);
//   dialog->setProperty("presenter", QVariant::fromValue(&presenter));   // QML reads presenter.check
//
// Links of the release notes open through `openUrl` only when they are http or https.

#include "app_update/application/app_update_controller.h"
#include "app_update/presentation/update_download_dialog.h"
#include "app_update/presentation/update_labels.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace tavelo::kit {

class UpdateDialogPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap check READ check NOTIFY changed)
    Q_PROPERTY(QVariantMap details READ details NOTIFY changed)
    Q_PROPERTY(QString checkTitle READ checkTitle CONSTANT)
    Q_PROPERTY(QString detailsTitle READ detailsTitle CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    UpdateDialogPresenter(AppUpdateController* controller, UpdateLabels labels,
        std::function<void(const QUrl&)> openUrl, UpdateFolderPicker pickFolder = {}, QObject* parent = nullptr);

    QVariantMap check() const;
    QVariantMap details() const;
    QString checkTitle() const { return _labels.checkForUpdates; }
    QString detailsTitle() const { return _labels.detailsPageTitle; }
    // The fixed texts of the dialogs' controls, by their label names.
    QVariantMap texts() const;

    // A user-started check, not awaited (the check dialog opens at once and follows it).
    Q_INVOKABLE void startCheck();
    // The state of one download dialog, owned by the caller's JavaScript (it goes with the dialog).
    Q_INVOKABLE QObject* newDownloadSession();
    // Runs a controller operation by its action name ("unskip", "cancel", "retry", "showInFolder") without waiting.
    Q_INVOKABLE void run(const QString& action);
    // The controller's skip; true when skipped (the dialog then closes).
    Q_INVOKABLE bool skip();
    // Opens a link of the release notes when it is http or https; false otherwise.
    Q_INVOKABLE bool openLink(const QString& link);
    // The command that installs the saved file ("" for formats without one), for the saved-file view.
    Q_INVOKABLE QString installCommand(const QString& path) const;
    Q_INVOKABLE QString savedInstruction(const QString& path) const;

Q_SIGNALS:
    void changed();

private:
    QPointer<AppUpdateController> _controller;
    UpdateLabels _labels;
    std::function<void(const QUrl&)> _openUrl;
    UpdateFolderPicker _pickFolder;
};

} // namespace tavelo::kit
