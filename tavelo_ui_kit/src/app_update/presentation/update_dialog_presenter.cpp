/*
 * Bridges the update controller to the QML dialogs. The controller's state passes through the
 * dialog rules into variant maps, and each stateChanged is re-emitted as changed, which makes QML
 * read check and details again. In the other direction, the buttons call back into controller
 * operations. The controller is held by a QPointer and not owned, so the methods that use it
 * directly test it first and turn into no-ops or empty results once it is gone.
 */
#include "app_update/presentation/update_dialog_presenter.h"

#include "app_update/domain/saved_file.h"
#include "app_update/presentation/update_dialog_rules.h"
#include "app_update/presentation/update_view_models.h"
#include "l10n/kit_texts_qml.h"

#include <QQmlEngine>
#include <QVariantList>

namespace tavelo::kit {

namespace {

// Each button becomes a QVariant so that QML can read the list without knowing the C++ type.
QVariantList buttonList(const std::vector<UpdateButton>& buttons)
{
    QVariantList list;
    for (const UpdateButton& b : buttons)
        list.append(b.toVariant());
    return list;
}

} // namespace

UpdateDialogPresenter::UpdateDialogPresenter(AppUpdateController* controller, UpdateLabels labels,
    std::function<void(const QUrl&)> openUrl, UpdateFolderPicker pickFolder, QObject* parent)
    : QObject(parent)
    , _controller(controller)
    , _labels(std::move(labels))
    , _openUrl(std::move(openUrl))
    , _pickFolder(std::move(pickFolder))
{
    // A null controller is accepted: the maps then stay empty and changed is not emitted from
    // here.
    if (_controller)
        connect(_controller, &AppUpdateController::stateChanged, this, &UpdateDialogPresenter::changed);
}

QVariantMap UpdateDialogPresenter::check() const
{
    if (!_controller)
        return {};
    const UpdateCheckBody body
        = updateCheckBody(_controller->state(), _controller->checkFailed(), _controller->skippedVersion(), _labels,
            _controller->prompt().hasInstaller(), l10n::KitTexts::instance()->updatesManagedBySystemTitle(),
            l10n::KitTexts::instance()->updatesManagedBySystemMessage());
    // Indexed by the numeric value of body.icon, so the names must follow the order of
    // UpdateCheckIcon. A value added to that enumeration needs its entry here, or the lookup reads
    // past the array.
    static const char* const icons[] = {"check", "alert", "managed"};
    // The keys are the contract with the QML side; renaming one breaks its readers without a
    // compile error.
    return {{"stage", int(body.stage)}, {"icon", QString::fromLatin1(icons[int(body.icon)])},
        {"errorTone", body.errorTone}, {"spinner", body.spinner}, {"title", body.title}, {"message", body.message},
        {"hint", body.hint}, {"showProgress", body.showProgress}, {"progress", body.progress},
        {"percentText", body.percentText}, {"buttons", buttonList(body.buttons)}};
}

QVariantMap UpdateDialogPresenter::details() const
{
    if (!_controller)
        return {};
    const AppUpdateState& state = _controller->state();
    // Asks the state's own release and not the prompt's: a prompt of kind none carries no release,
    // as with a postponed version, while this dialog can still describe it and offer its files.
    const bool hasInstaller
        = state.availableUpdate && !state.availableUpdate->downloadsFor(InstallContext::current()).empty();
    // The current time is taken at each read, so the age in the release line moves on only when
    // the map is read again.
    const UpdateDetailsModel m
        = updateDetailsModel(state, _controller->canSkip(), hasInstaller, _labels, QDateTime::currentDateTime());
    QVariantList badges;
    for (const UpdateBadge& b : m.badges)
        badges.append(QVariantMap{{"text", b.text}, {"tone", b.tone}});
    // As with the icons above, both arrays must keep the order of their enumerations,
    // UpdateDetailsContent and UpdateDownloadSection.
    static const char* const contents[] = {"managed", "noInfo", "release"};
    static const char* const sections[] = {"none", "progress", "saved", "button"};
    return {{"content", QString::fromLatin1(contents[int(m.content)])}, {"noInstallerNotice", m.noInstallerNotice},
        {"canSkip", m.canSkip}, {"heading", m.heading}, {"releaseLine", m.releaseLine}, {"badges", badges},
        {"criticalAlert", m.criticalAlert}, {"errorMessage", m.errorMessage},
        {"section", QString::fromLatin1(sections[int(m.section)])}, {"progress", m.progress},
        {"percentText", m.percentText}, {"installerPath", m.installerPath}, {"releaseNotesHtml", m.releaseNotesHtml}};
}

// Exposed as a CONSTANT property, so bindings do not follow later changes; the labels are fixed at
// construction.
QVariantMap UpdateDialogPresenter::texts() const
{
    const UpdateLabels& l = _labels;
    return {{"savedTitle", l.savedTitle}, {"copy", l.copy}, {"copied", l.copied}, {"showInFolder", l.showInFolder},
        {"downloadAnotherFormat", l.downloadAnotherFormat}, {"releaseNotes", l.releaseNotes},
        {"skipVersion", l.skipVersion}, {"close", l.close}, {"download", l.download},
        {"downloadEllipsis", l.downloadEllipsis}, {"downloading", l.downloading}, {"cancel", l.cancel},
        {"noInstallerForPlatform", l.noInstallerForPlatform}, {"openDownloadPage", l.openDownloadPage},
        {"criticalSecurityHeaderTitle", l.criticalSecurityHeaderTitle},
        {"criticalSecurityHeaderMessage", l.criticalSecurityHeaderMessage}, {"failedTitle", l.failedTitle},
        {"noInfoAvailable", l.noInfoAvailable}};
}

void UpdateDialogPresenter::startCheck()
{
    if (_controller) {
        auto task = _controller->check(true);
    }
}

QObject* UpdateDialogPresenter::newDownloadSession()
{
    auto* session = new UpdateDownloadDialogState(_controller, _labels, _pickFolder);
    // The session has no parent, and this hands its lifetime to the JavaScript garbage collector.
    // C++ code must therefore neither delete it nor keep a raw pointer to it.
    QQmlEngine::setObjectOwnership(session, QQmlEngine::JavaScriptOwnership);
    return session;
}

// Names other than these four do nothing, so an action such as "close" has to be handled by the
// dialog itself.
void UpdateDialogPresenter::run(const QString& action)
{
    if (!_controller)
        return;
    if (action == QLatin1String("unskip")) {
        auto task = _controller->unskip();
    } else if (action == QLatin1String("cancel")) {
        _controller->cancelDownload();
    } else if (action == QLatin1String("retry")) {
        auto task = _controller->retry();
    } else if (action == QLatin1String("showInFolder")) {
        auto task = _controller->showInFolder();
    }
}

bool UpdateDialogPresenter::skip()
{
    // Without a controller this is false, which leaves the dialog open.
    return _controller && _controller->skip();
}

bool UpdateDialogPresenter::openLink(const QString& link)
{
    const QUrl url(link);
    if (!isOpenableReleaseNoteLink(url) || !_openUrl)
        return false;
    _openUrl(url);
    return true;
}

QString UpdateDialogPresenter::installCommand(const QString& path) const
{
    // The context is built anew on each call, so a package tool installed meanwhile is taken into
    // account.
    return installCommandFor(path, InstallContext::current()).value_or(QString());
}

QString UpdateDialogPresenter::savedInstruction(const QString& path) const
{
    return savedFileInstruction(path, _labels);
}

} // namespace tavelo::kit
