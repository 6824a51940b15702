#include "sharing_views.h"

#include "features/sharing/file_picker.h"
#include "features/sharing/share_link_session.h"
#include "features/sharing/sharing_notifier.h"
#include "services/transfer_service.h"
#include "shell/dialog_folders.h"
#include "shell/dialogs.h"
#include "shell/page_addresses.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

namespace tavelo::sharing {

namespace {
QPointer<SharingNotifier> g_sharing;
QPointer<lan::TransferService> g_service;
// Made at the first pick (or installed by tests): nothing reaches the session bus while the library loads.
std::shared_ptr<FilePicker> g_picker;

// Refuses what still waits, stops the server, then lets the session go.
void endSession(ShareLinkSession* session)
{
    (void)[](ShareLinkSession * s)->QCoro::Task<void>
    {
        co_await s->finish();
        s->deleteLater();
    }
    (session);
}
} // namespace

void SharingViews::install(SharingNotifier* sharing, lan::TransferService* service)
{
    g_sharing = sharing;
    g_service = service;
}

void SharingViews::installPicker(std::shared_ptr<FilePicker> picker)
{
    g_picker = std::move(picker);
}

void SharingViews::pick(bool folder, bool multiple, const QString& title, const QJSValue& done)
{
    // The desktop's picker starts where the same kind of choice was last made, as Qt Quick's dialogs do.
    const QString purpose = folder ? QStringLiteral("shareFolder") : QStringLiteral("shareFiles");
    (void)[](std::shared_ptr<FilePicker> picker, PickRequest request, QString purpose, QJSValue callback,
        QPointer<QJSEngine> engine)
        ->QCoro::Task<void>
    {
        std::optional<QStringList> picked;
        if (picker)
            picked = co_await picker->pick(request);
        if (picked && !picked->isEmpty())
            shell::DialogFolders::shared()->remember(purpose, picked->first(), request.folder);
        if (!engine || !callback.isCallable())
            co_return;
        callback.call({picked ? engine->toScriptValue(*picked) : QJSValue(QJSValue::NullValue)});
    }
    (g_picker ? g_picker : (g_picker = std::make_shared<PortalFilePicker>()),
        PickRequest{.title = title,
            .folder = folder,
            .multiple = multiple,
            .startFolder = shell::DialogFolders::shared()->startPath(purpose)},
        purpose, done, qjsEngine(this));
}

SharingViews* SharingViews::create(QQmlEngine*, QJSEngine*)
{
    return new SharingViews;
}

QObject* SharingViews::sharing() const
{
    return g_sharing.data();
}

QStringList SharingViews::localPaths(const QStringList& urls)
{
    QStringList out;
    for (const QString& u : urls) {
        const QUrl url(u);
        out << (url.isLocalFile() ? url.toLocalFile() : u);
    }
    return out;
}

void SharingViews::shareFilesByLink(QQuickItem* context, const QStringList& files)
{
    if (!g_service || files.isEmpty())
        return;
    QPointer<QQuickItem> view(context);
    (void)sharing::shareFilesByLink(*g_service, localPaths(files), [view](ShareLinkSession* session) {
        if (!view || !showShareLinkDialog(view, session)) {
            // The view went while the server started: no dialog, the server stops.
            endSession(session);
        }
    });
}

QObject* SharingViews::showShareLinkDialog(QQuickItem* context, QObject* sessionObject)
{
    auto* session = qobject_cast<ShareLinkSession*>(sessionObject);
    if (!session)
        return nullptr;
    QQmlEngine::setObjectOwnership(session, QQmlEngine::CppOwnership);
    QObject* dialog = shell::openDialogOver(context, shell::Pages::address(shell::Pages::ShareLinkDialog),
        {{QStringLiteral("session"), QVariant::fromValue<QObject*>(session)}});
    // Closing, whichever way, ends the session: the asks still waiting are refused and the server stops.
    if (dialog)
        connect(dialog, &QObject::destroyed, session, [session] { endSession(session); });
    return dialog;
}

} // namespace tavelo::sharing
