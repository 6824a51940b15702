#pragma once

// What the update bar and the updater's settings card show, decided in C++ from the prompt or state, the labels and
// the time; the QML components only draw these values (as maps, through toVariant()).
//
//   const UpdateBarModel bar = updateBarModel(controller.prompt(), labels, prompt.hasInstaller());
//   barItem->setProperty("model", bar.toVariant());

#include "app_update/domain/update_prompt.h"
#include "app_update/presentation/update_labels.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace tavelo::kit {

// The action a button runs; its QML component emits the signal of the same name.
enum class UpdateAction { download, details, later, cancel, showInFolder, retry, openDownloadPage, close, unskip };

QString updateActionName(UpdateAction action);

struct UpdateButton {
    QString key; // objectName, "update-bar-download"
    QString label;
    bool filled = false;
    UpdateAction action = UpdateAction::details;

    QVariantMap toVariant() const;
    bool operator==(const UpdateButton&) const = default;
};

enum class UpdateBarIcon { alert, download, saved };

struct UpdateBarModel {
    bool visible = false;
    UpdateBarIcon icon = UpdateBarIcon::download;
    bool errorTone = false; // the icon in the error status colour, else the secondary text colour
    QString title;
    QString message; // empty while downloading
    bool showProgress = false;
    double progress = 0.0;
    QString percentText;
    std::vector<UpdateButton> buttons;

    QVariantMap toVariant() const;
};

struct UpdateSettingsCardModel {
    QString versionLine;
    bool checking = false; // the header's spinner
    bool managed = false; // the managed notice and nothing else
    bool autoCheck = true;
    QString lastCheckedText;
    bool checkNowEnabled = true;
    bool showUpdateTo = false;
    QString updateToText;
    bool showUpToDate = false;
    QString errorMessage; // "" = no error alert
    // The fixed texts of the rows.
    QString autoCheckTitle;
    QString autoCheckSubtitle;
    QString lastCheckedLabel;
    QString checkNowLabel;
    QString upToDateLabel;

    QVariantMap toVariant() const;
};

// The release's name, or "Version <v>" (versionLabel) when it has none.
QString releaseDisplayName(const AppVersion& release, const UpdateLabels& labels);
// The instruction for a saved installer, by its format.
QString savedFileInstruction(const QString& path, const UpdateLabels& labels);
// Whole percent, halves away from zero: 0.125 -> 13, 0.995 -> 100.
int wholePercent(double progress);
// When the last check was, relative to now (local, 24-hour): "just now", "5 minutes ago", "yesterday at 09:05",
// "3 days ago", "2025-03-07 09:05"; settingsNever for none.
QString lastCheckedText(
    const std::optional<QDateTime>& lastCheckedAt, const QDateTime& now, const UpdateLabels& labels);

UpdateBarModel updateBarModel(const UpdatePrompt& prompt, const UpdateLabels& labels, bool hasInstaller);
UpdateSettingsCardModel updateSettingsCardModel(
    const AppUpdateState& state, const UpdateLabels& labels, bool autoCheck, const QDateTime& now);

} // namespace tavelo::kit
