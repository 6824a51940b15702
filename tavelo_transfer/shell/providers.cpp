/*
 * Gives the screens one shared registry of long-lived objects and the small helpers that hang on
 * it. QML receives the instance passed to install(), so that call has to come before QML first
 * uses the singleton. Some helpers are made with the registry, while the paired devices and the
 * fingerprint are obtained on first read and then kept. Page registrations and device fetches
 * announce themselves through changed() after their data is in place.
 */
#include "shell/providers.h"

#include "features/app_settings/theme.h"
#include "features/device_ring/device_ring_notifier.h"
#include "features/history/history_notifier.h"
#include "features/transfer/transfer_notifier.h"
#include "folder_picker.h"
#include "services/transfer_service.h"
#include "shell/appearance_binding.h"
#include "shell/nav_item.h"
#include "shell/qml_app_settings.h"
#include "shell/router.h"
#include "shell/section_theme.h"
#include "shell/visibility_window.h"
#include "tavelo_shell_log.h"

#include <QQmlEngine>

namespace tavelo::shell {

namespace {
// Becomes null by itself when the installed registry is destroyed, so installed() does not return
// a dangling pointer.
QPointer<Providers> g_installedProviders;

QString wireName(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
} // namespace

// Registering a route again replaces its page. The revision rises before the signal, so bindings
// that re-evaluate read the new number.
void PageRegistry::registerPage(const QString& route, const QUrl& source)
{
    _pages.insert(route, source);
    ++_revision;
    Q_EMIT changed();
}

void PageRegistry::registerSlot(const QString& name, const QUrl& source)
{
    _slots.insert(name, source);
    ++_revision;
    Q_EMIT changed();
}

void PostFrameSteps::add(std::function<void()> step)
{
    if (_ran) {
        step();
        return;
    }
    _steps.push_back(std::move(step));
}

void PostFrameSteps::run()
{
    // The flag is set before the steps run: a nested run() returns here, and a step that calls
    // add() has its addition run at once.
    if (std::exchange(_ran, true))
        return;
    qCDebug(lcTaveloShell) << "[Shell] after the first frame:" << _steps.size() << "post-frame step(s)";
    // A step may add another; that one runs at once (see add).
    auto steps = std::exchange(_steps, {});
    for (auto& step : steps)
        step();
    Q_EMIT ranChanged();
}

QString localFingerprintOf(const lan::TransferService& service)
{
    // Any exception from localDevice() becomes the placeholder text, so callers need no handling
    // of their own.
    try {
        return service.localDevice().fingerprint;
    } catch (...) {
        return QStringLiteral("N/A");
    }
}

PairedDevicesProvider::PairedDevicesProvider(lan::TransferService& service, QObject* parent)
    : QObject(parent)
    , _service(service)
{
    invalidate();
}

void PairedDevicesProvider::invalidate()
{
    (void)_fetch();
}

// Each fetch takes the next generation number, and only the latest may store its result. If fetch
// 1 is still waiting when invalidate() starts fetch 2, the late answer of 1 finds 2 in _generation
// and is discarded.
QCoro::Task<void> PairedDevicesProvider::_fetch()
{
    const int generation = ++_generation;
    _loading = true;
    Q_EMIT changed();
    // The provider can be destroyed during the wait, so members are reached through this pointer
    // afterwards.
    QPointer<PairedDevicesProvider> self(this);
    QList<QVariantMap> devices;
    QString error;
    try {
        const QList<lan::PairedDevice> paired = co_await _service.getPairedDevices();
        for (const auto& d : paired) {
            devices.append(QVariantMap{{QStringLiteral("id"), d.id}, {QStringLiteral("name"), d.name},
                {QStringLiteral("deviceType"), wireName(lan::enumName(d.deviceType))},
                {QStringLiteral("os"), wireName(lan::enumName(d.os))}, {QStringLiteral("lastSeen"), d.lastSeen}});
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    // A newer fetch wins; an object gone meanwhile is not touched.
    if (!self || generation != self->_generation)
        co_return;
    self->_loading = false;
    // Success clears an earlier error; a failure keeps the old rows beside the new error text.
    self->_error = error;
    if (error.isEmpty())
        self->_devices.setRows(devices);
    Q_EMIT self->changed();
}

// The helpers created here are children and go with the registry. The pointers in parts are merely
// copied, so those objects must stay alive as long as they are read through it.
Providers::Providers(Parts parts, QObject* parent)
    : QObject(parent)
    , _parts(parts)
    , _nav(new NavigationInfo(this))
    , _pages(new PageRegistry(this))
    , _steps(new PostFrameSteps(this))
    , _emptySummary(new transfer::TransferSummaryModel(this))
    , _folderPicker(parts.folderPicker ? parts.folderPicker : new DialogFolderPicker(this))
{
}

Providers::~Providers() = default;

void Providers::install(Providers* providers)
{
    g_installedProviders = providers;
}

Providers* Providers::installed()
{
    return g_installedProviders.data();
}

Providers* Providers::create(QQmlEngine*, QJSEngine*)
{
    Providers* p = g_installedProviders.data();
    if (!p) {
        qCCritical(lcTaveloShell) << "Providers used from QML before one was installed";
        return nullptr;
    }
    // Without this the QML engine would take ownership of the object that create() returns and
    // delete it along with itself.
    QQmlEngine::setObjectOwnership(p, QQmlEngine::CppOwnership);
    return p;
}

PairedDevicesProvider* Providers::pairedDevices() const
{
    // Making the provider starts its first fetch, so nothing is fetched until someone reads this.
    // Without a service the result is null.
    if (!_pairedDevices && _parts.service)
        _pairedDevices = new PairedDevicesProvider(*_parts.service, const_cast<Providers*>(this));
    return _pairedDevices;
}

QString Providers::localFingerprint() const
{
    // The empty optional means "not read yet", which keeps a stored "N/A" distinct from no answer.
    if (!_fingerprint)
        _fingerprint = _parts.service ? localFingerprintOf(*_parts.service) : QStringLiteral("N/A");
    return *_fingerprint;
}

transfer::TransferSummaryModel* Providers::transferSummary() const
{
    // The empty model stands in when there is no transfers holder, so bindings still have an
    // object to read.
    return _parts.transfers ? _parts.transfers->summaryModel() : _emptySummary;
}

void Providers::setRing(ring::DeviceRingNotifier* ring)
{
    // Setting the same ring again raises no signal, so bindings are not re-evaluated for nothing.
    if (ring == _parts.ring)
        return;
    _parts.ring = ring;
    Q_EMIT ringChanged();
}

kit::ThemeController* Providers::sectionTheme(int position) const
{
    if (_parts.sectionThemes)
        return _parts.sectionThemes->themeFor(position);
    return kit::ThemeController::instance();
}

} // namespace tavelo::shell
