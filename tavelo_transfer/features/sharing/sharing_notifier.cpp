/*
 * Keeps a copy of the service's shared folders for the views and passes their changes on to the
 * service. The copy is never edited in place: each change awaits the service call and, on success,
 * reloads the whole list, while an error leaves the list and becomes a message. The model's rows
 * are rebuilt from the state on each changed(), so the state must be complete before that signal
 * goes out.
 */
#include "features/sharing/sharing_notifier.h"

#include "services/transfer_service.h"
#include "tavelo_sharing_state_log.h"

#include <QTimer>
#include <QVariantMap>

#include <stdexcept>

namespace tavelo::sharing {

SharingNotifier::SharingNotifier(lan::TransferService& service, QObject* parent)
    : QObject(parent)
    , _service(service)
    , _rows({"path", "alias", "readOnly"}, "path", this)
{
    // Before the views hear of the change.
    connect(this, &SharingNotifier::changed, this, [this] {
        QList<QVariantMap> rows;
        for (const auto& d : std::as_const(_state.directories))
            rows << QVariantMap{{QStringLiteral("path"), d.path}, {QStringLiteral("alias"), d.alias},
                {QStringLiteral("readOnly"), d.readOnly}};
        _rows.setRows(rows);
    });
    // Runs from the event loop, after the constructor has returned, so the owner can connect to
    // the signals first. With this as context the load is dropped if the notifier is destroyed
    // earlier.
    QTimer::singleShot(0, this, [this] { (void)load(); });
}

void SharingNotifier::_fail(const QString& message)
{
    // Stored before either signal, so a slot on changed() already finds the message in the state.
    _state.errorMessage = message;
    Q_EMIT changed();
    Q_EMIT failed(message);
}

QCoro::Task<void> SharingNotifier::load()
{
    _state.isLoading = true;
    Q_EMIT changed();
    try {
        QList<lan::SharedDirectory> list = co_await _service.getSharedDirectories();
        QStringList aliases;
        for (const auto& d : list)
            aliases << d.alias;
        qCDebug(lcTaveloSharing).noquote() << "[Sharing] page loaded " + QString::number(list.size())
                + QStringLiteral(" shared director") + (list.size() == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                + QStringLiteral(": ") + aliases.join(QStringLiteral(", "));
        // Moved only now, because the log line above still reads the list. A failed load never
        // gets here and keeps the previous one.
        _state.directories = std::move(list);
        _state.isLoading = false;
        Q_EMIT changed();
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        qCDebug(lcTaveloSharing).noquote() << "[Sharing] page could not load the shared directories: " + error;
        // Cleared before _fail() sends changed(), or the views would go on showing a load that has
        // ended.
        _state.isLoading = false;
        _fail(QStringLiteral("Failed to load shared directories: ") + error);
    }
}

QCoro::Task<void> SharingNotifier::_change(QString prefix, std::function<QCoro::Task<void>()> call)
{
    try {
        // The call is started inside the try, so an error thrown before the task exists is caught
        // like one thrown while awaiting it. The callers' lambdas capture by reference, which
        // holds because they await this coroutine from the frame that owns the captured values.
        co_await call();
    } catch (const std::exception& e) {
        _fail(prefix + QString::fromUtf8(e.what()));
        co_return;
    }
    // Outside the try: load() handles its own errors, so a failed reload is reported under its own
    // prefix and not as a failed change.
    co_await load();
}

std::optional<bool> SharingNotifier::_readOnlyOf(const QString& alias) const
{
    // Answers from the last loaded list, so an alias the service added since then is not found.
    for (const auto& d : _state.directories)
        if (d.alias == alias)
            return d.readOnly;
    return std::nullopt;
}

// The arguments are taken by value to live in the coroutine's frame; references could dangle once
// share() has returned.
QCoro::Task<void> SharingNotifier::shareDirectory(QString path, QString alias, bool readOnly)
{
    co_await _change(QStringLiteral("Failed to share directory: "),
        [&]() { return _service.shareDirectory(path, alias, readOnly); });
}

QCoro::Task<void> SharingNotifier::unshareDirectory(QString alias)
{
    co_await _change(QStringLiteral("Failed to unshare: "), [&]() { return _service.unshareDirectory(alias); });
}

QCoro::Task<void> SharingNotifier::renameDirectory(QString alias, QString newAlias)
{
    // The service's update takes name and flag together, so a rename passes the current flag along
    // to keep it.
    const std::optional<bool> readOnly = _readOnlyOf(alias);
    co_await _change(QStringLiteral("Failed to rename: "), [&]() -> QCoro::Task<void> {
        // Thrown inside the call so that _change() reports it: an unknown "Photos" gives "Failed
        // to rename: Shared directory not found: Photos".
        if (!readOnly)
            throw std::runtime_error("Shared directory not found: " + alias.toStdString());
        return _service.updateSharedDirectory(alias, newAlias, *readOnly);
    });
}

QCoro::Task<void> SharingNotifier::toggleReadOnly(QString alias)
{
    const std::optional<bool> readOnly = _readOnlyOf(alias);
    co_await _change(QStringLiteral("Failed to update: "), [&]() -> QCoro::Task<void> {
        if (!readOnly)
            throw std::runtime_error("Shared directory not found: " + alias.toStdString());
        // The alias goes in as both old and new name, so only the flag flips.
        return _service.updateSharedDirectory(alias, alias, !*readOnly);
    });
}

QString SharingNotifier::acceptedRename(const QString& alias, const QString& text) const
{
    const QString next = text.trimmed();
    if (next.isEmpty() || next.contains(u'/') || next.contains(u'\\'))
        return {};
    // The share's own alias is let through, so confirming the dialog unchanged is accepted. The
    // comparison is case-sensitive: "photos" does not clash with "Photos".
    for (const auto& d : _state.directories)
        if (d.alias == next && d.alias != alias)
            return {};
    return next;
}

QString SharingNotifier::proposedAlias(const QString& path)
{
    // "/home/me/Photos" gives "Photos"; a path ending in "/" gives an empty text, which share()
    // would not accept as an alias.
    return path.section(u'/', -1);
}

void SharingNotifier::share(const QString& path, const QString& alias, bool readOnly)
{
    const QString trimmed = alias.trimmed();
    // Dropping the task does not cancel it: a QCoro task starts at once and runs on without its
    // handle.
    if (!trimmed.isEmpty())
        (void)shareDirectory(path, trimmed, readOnly);
}

void SharingNotifier::unshare(const QString& alias)
{
    (void)unshareDirectory(alias);
}

void SharingNotifier::rename(const QString& alias, const QString& newAlias)
{
    (void)renameDirectory(alias, newAlias);
}

void SharingNotifier::toggle(const QString& alias)
{
    (void)toggleReadOnly(alias);
}

} // namespace tavelo::sharing
