#pragma once

#include "shell/page_addresses.h"
#include "widgets/row_list_model.h"
#include <qcoro/qcorotask.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace tavelo {
class TransferThemeTones;
class UrlOpener;
namespace kit {
class SystemMotion;
class ThemeController;
} // namespace kit
namespace l10n {
class AppLocalizationsQml;
class TvKitLocalizationsQml;
} // namespace l10n
namespace ring {
class DeviceRingNotifier;
}
namespace lan {
class TransferService;
}
namespace history {
class HistoryNotifier;
}
namespace transfer {
class TransferNotifier;
class TransferSummaryModel;
} // namespace transfer
} // namespace tavelo

namespace tavelo::shell {

class AppearanceBinding;
class EveryoneWindow;
class FolderPicker;
class NavigationInfo;
class OnboardingNotifier;
class QmlAppSettings;
class Router;
class SectionThemes;
class SidebarExpandedNotifier;

// Where later screens plug in: the page of each route and the named slots of the shell ("updateBar",
// "transferCountChip", "pairingRequestHost", "openFilesHost"). A page is a QML file (a URL); the shell creates
// it in its section, sets its `theme` property (when it has one) to the section's theme object, and shows the
// route's label as an empty page while no page is registered.
//   providers.pages()->registerPage("/explorer", Pages::address(Pages::Explorer));
class PageRegistry : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // Changes with every registration; a binding that calls pageFor or slotFor reads it too.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    using QObject::QObject;
    Q_INVOKABLE void registerPage(const QString& route, const QUrl& source);
    Q_INVOKABLE QUrl pageFor(const QString& route) const { return _pages.value(route); }
    Q_INVOKABLE void registerSlot(const QString& name, const QUrl& source);
    Q_INVOKABLE QUrl slotFor(const QString& name) const { return _slots.value(name); }
    int revision() const { return _revision; }

Q_SIGNALS:
    void changed();

private:
    QHash<QString, QUrl> _pages;
    QHash<QString, QUrl> _slots;
    int _revision = 0;
};

// Steps that run once after the shell's first frame, in the order registered (update notifications first,
// then the incoming-alert notifier). A step registered after the run runs at once.
class PostFrameSteps : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool ran READ ran NOTIFY ranChanged)
public:
    using QObject::QObject;
    void add(std::function<void()> step);
    // Called by the shell's invisible notification host after its first frame; later calls do nothing.
    Q_INVOKABLE void run();
    bool ran() const { return _ran; }

Q_SIGNALS:
    void ranChanged();

private:
    std::vector<std::function<void()>> _steps;
    bool _ran = false;
};

// The local device's certificate fingerprint as the service holds it, or "N/A" when the service has no local
// device yet.
QString localFingerprintOf(const lan::TransferService& service);

// The list of paired devices, fetched when made (on first read) and again after invalidate(). Each device is a map with
// id, name, deviceType, os (their names) and lastSeen.
class PairedDevicesProvider : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(tavelo::kit::RowListModel* devices READ devices CONSTANT)
public:
    explicit PairedDevicesProvider(lan::TransferService& service, QObject* parent = nullptr);

    bool loading() const { return _loading; }
    QString error() const { return _error; }
    // One row per device, keyed by id: a fetch that brings the same devices changes no row.
    kit::RowListModel* devices() { return &_devices; }
    // Fetches again; the current list stays until the new one arrives.
    Q_INVOKABLE void invalidate();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _fetch();

    lan::TransferService& _service;
    int _generation = 0;
    bool _loading = false;
    QString _error;
    kit::RowListModel _devices{{"id", "name", "deviceType", "os", "lastSeen"}, "id", this};
};

// The registry of the long-lived objects that the screens read, as the QML singleton `Providers` of Tavelo.App.
// The application fills one at start-up and installs it; a test installs its own with fakes before it loads QML.
//   Providers providers(parts);  Providers::install(&providers);
class Providers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The holders' own types, so that QML reads each property as what it is (the generated code includes them).
    Q_MOC_INCLUDE("app_localizations_qml.h")
    Q_MOC_INCLUDE("features/app_settings/app_settings.h")
    Q_MOC_INCLUDE("shell/appearance_binding.h")
    Q_MOC_INCLUDE("shell/nav_item.h")
    Q_MOC_INCLUDE("shell/qml_app_settings.h")
    Q_MOC_INCLUDE("shell/router.h")
    Q_MOC_INCLUDE("features/app_settings/theme.h")
    Q_MOC_INCLUDE("shell/visibility_window.h")
    Q_MOC_INCLUDE("features/device_ring/device_ring_notifier.h")
    Q_MOC_INCLUDE("features/history/history_notifier.h")
    Q_MOC_INCLUDE("features/transfer/transfer_notifier.h")
    Q_MOC_INCLUDE("folder_picker.h")
    Q_MOC_INCLUDE("platform/url_opener.h")
    Q_MOC_INCLUDE("services/transfer_service.h")
    Q_MOC_INCLUDE("theme/system_appearance.h")
    Q_MOC_INCLUDE("theme/theme_controller.h")
    Q_MOC_INCLUDE("tv_kit_localizations_qml.h")
    Q_PROPERTY(tavelo::lan::TransferService* service READ service CONSTANT)
    Q_PROPERTY(tavelo::shell::QmlAppSettings* settings READ settings CONSTANT)
    Q_PROPERTY(tavelo::shell::OnboardingNotifier* onboarding READ onboarding CONSTANT)
    Q_PROPERTY(tavelo::shell::Router* router READ router CONSTANT)
    Q_PROPERTY(tavelo::shell::EveryoneWindow* everyoneWindow READ everyoneWindow CONSTANT)
    Q_PROPERTY(tavelo::shell::SidebarExpandedNotifier* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(tavelo::shell::NavigationInfo* nav READ nav CONSTANT)
    Q_PROPERTY(tavelo::l10n::AppLocalizationsQml* texts READ texts CONSTANT)
    Q_PROPERTY(tavelo::l10n::TvKitLocalizationsQml* kitTexts READ kitTexts CONSTANT)
    Q_PROPERTY(tavelo::shell::AppearanceBinding* appearance READ appearance CONSTANT)
    Q_PROPERTY(tavelo::TransferThemeTones* tones READ tones CONSTANT)
    // The desktop's reduced-motion source (property `reduced`); may be null.
    Q_PROPERTY(tavelo::kit::SystemMotion* motion READ motion CONSTANT)
    Q_PROPERTY(tavelo::shell::PageRegistry* pages READ pages CONSTANT)
    Q_PROPERTY(tavelo::shell::PostFrameSteps* notificationSteps READ notificationSteps CONSTANT)
    Q_PROPERTY(tavelo::shell::PairedDevicesProvider* pairedDevices READ pairedDevices CONSTANT)
    Q_PROPERTY(tavelo::shell::FolderPicker* folderPicker READ folderPicker CONSTANT)
    Q_PROPERTY(QString localFingerprint READ localFingerprint CONSTANT)
    Q_PROPERTY(tavelo::transfer::TransferNotifier* transfers READ transfers CONSTANT)
    Q_PROPERTY(tavelo::transfer::TransferSummaryModel* transferSummary READ transferSummary CONSTANT)
    Q_PROPERTY(tavelo::history::HistoryNotifier* history READ history CONSTANT)
    // The file explorer's one holder (explorer::FileExplorerNotifier); never disposed before the application ends.
    // Its module sits beside the shell, not below it, so the shell hands it on as a plain object.
    Q_PROPERTY(QObject* explorer READ explorer CONSTANT)
    Q_PROPERTY(tavelo::ring::DeviceRingNotifier* ring READ ring WRITE setRing NOTIFY ringChanged)
    // The updater's objects (app_update::AppUpdateProviders); may be null. The updater's module builds on the shell,
    // so the shell hands them on as a plain object.
    Q_PROPERTY(QObject* appUpdate READ appUpdate CONSTANT)
    // Opens web addresses (open(url)); may be null.
    Q_PROPERTY(tavelo::UrlOpener* urlOpener READ urlOpener CONSTANT)

public:
    // The objects; the registry owns none of them. Without `transfers` the summary stays empty (count 0).
    struct Parts {
        lan::TransferService* service = nullptr;
        QmlAppSettings* settings = nullptr;
        OnboardingNotifier* onboarding = nullptr;
        Router* router = nullptr;
        EveryoneWindow* everyoneWindow = nullptr;
        SidebarExpandedNotifier* sidebar = nullptr;
        l10n::AppLocalizationsQml* texts = nullptr;
        l10n::TvKitLocalizationsQml* kitTexts = nullptr;
        AppearanceBinding* appearance = nullptr;
        TransferThemeTones* tones = nullptr;
        SectionThemes* sectionThemes = nullptr;
        kit::SystemMotion* motion = nullptr;
        transfer::TransferNotifier* transfers = nullptr; // the live transfers (transferProvider)
        history::HistoryNotifier* history = nullptr; // the transfer history (historyProvider)
        ring::DeviceRingNotifier* ring = nullptr;
        QObject* explorer = nullptr; // the file explorer's holder (fileExplorerProvider)
        FolderPicker* folderPicker = nullptr; // the system's folder dialog when not given
        QObject* appUpdate = nullptr; // app_update::AppUpdateProviders
        UrlOpener* urlOpener = nullptr;
    };

    explicit Providers(Parts parts, QObject* parent = nullptr);
    ~Providers() override;

    // The registry the QML singleton answers with; not owned.
    static void install(Providers* providers);
    static Providers* installed();
    static Providers* create(QQmlEngine*, QJSEngine*);

    lan::TransferService* service() const { return _parts.service; }
    QmlAppSettings* settings() const { return _parts.settings; }
    OnboardingNotifier* onboarding() const { return _parts.onboarding; }
    Router* router() const { return _parts.router; }
    EveryoneWindow* everyoneWindow() const { return _parts.everyoneWindow; }
    SidebarExpandedNotifier* sidebar() const { return _parts.sidebar; }
    NavigationInfo* nav() const { return _nav; }
    l10n::AppLocalizationsQml* texts() const { return _parts.texts; }
    l10n::TvKitLocalizationsQml* kitTexts() const { return _parts.kitTexts; }
    AppearanceBinding* appearance() const { return _parts.appearance; }
    TransferThemeTones* tones() const { return _parts.tones; }
    kit::SystemMotion* motion() const { return _parts.motion; }
    PageRegistry* pages() const { return _pages; }
    PostFrameSteps* notificationSteps() const { return _steps; }
    PairedDevicesProvider* pairedDevices() const;
    FolderPicker* folderPicker() const { return _folderPicker; }
    // Read once from the service, then kept.
    QString localFingerprint() const;
    transfer::TransferNotifier* transfers() const { return _parts.transfers; }
    // The summary of the active transfers: the sidebar badge and the title bar's chip.
    transfer::TransferSummaryModel* transferSummary() const;
    history::HistoryNotifier* history() const { return _parts.history; }
    QObject* explorer() const { return _parts.explorer; }
    ring::DeviceRingNotifier* ring() const { return _parts.ring; }
    void setRing(ring::DeviceRingNotifier* ring);
    QObject* appUpdate() const { return _parts.appUpdate; }
    UrlOpener* urlOpener() const { return _parts.urlOpener; }

    PageRegistry& pageRegistry() const { return *_pages; }
    PostFrameSteps& postFrameSteps() const { return *_steps; }

    // The theme object of a section position (see SectionThemes); the global Theme when none was given.
    Q_INVOKABLE tavelo::kit::ThemeController* sectionTheme(int position) const;
    // The address of a page's QML file (see Page).
    Q_INVOKABLE QUrl pageAddress(tavelo::shell::Pages::Id page) const { return Pages::address(page); }

Q_SIGNALS:
    void ringChanged();

private:
    Parts _parts;
    NavigationInfo* _nav;
    PageRegistry* _pages;
    PostFrameSteps* _steps;
    transfer::TransferSummaryModel* _emptySummary;
    FolderPicker* _folderPicker;
    mutable PairedDevicesProvider* _pairedDevices = nullptr;
    mutable std::optional<QString> _fingerprint;
};

} // namespace tavelo::shell
