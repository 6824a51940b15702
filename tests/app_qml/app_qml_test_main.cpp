// Runs the Quick Tests of the shell and the pages (tst_*.qml in this folder) against a Providers registry of fakes:
// settings in memory (device name "Studio", loaded; the language setting re-texts at once), a first start
// (onboarding not completed), a recording transfer service with paired devices the tests set, a folder picker that
// answers what the test says, a clipboard in memory and a transfer summary the tests set through `fixture`.
#include "app_localizations_qml.h"
#include "app_qml_engine.h"
#include "core/app_settings.h"
#include "core/appearance_binding.h"
#include "core/navigation/nav_item.h"
#include "core/providers.h"
#include "core/qml_app_settings.h"
#include "core/router.h"
#include "core/section_theme.h"
#include "core/theme.h"
#include "core/visibility_window.h"
#include "fake_clipboard.h"
#include "fake_clock.h"
#include "fake_transfer_service.h"
#include "features/settings/settings_page.h"
#include "memory_preference_store.h"
#include "shared/folder_picker.h"
#include "theme/kit_style.h"
#include "theme/theme_controller.h"
#include "tv_kit_localizations_qml.h"

#include <QtQuickTest>

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_OnboardingPlugin)

using namespace tavelo;
using namespace tavelo::shell;

namespace {

class Monotonic final : public MonotonicClock {
public:
    qint64 elapsedMs() const override { return 0; }
};

// Answers every pick at once with `answer` (the empty text: cancelled) and keeps the title it was given.
class FakeFolderPicker final : public FolderPicker {
    Q_OBJECT
public:
    void pick(QQuickItem*, const QString& title, const QString&, const QJSValue& done) override
    {
        lastTitle = title;
        QJSValue(done).call({QJSValue(answer)});
    }
    QString answer;
    QString lastTitle;
};

// The registry and everything in it, made anew for each test file.
class Fixture final : public QObject {
    Q_OBJECT
public:
    Fixture()
    {
        prefs->setString(settings_keys::deviceName, QStringLiteral("Studio"));
        settings.load();
        installAppTheme(*kit::ThemeController::instance());
        kit::ThemeController::instance()->setMode(kit::ThemeMode::light);
        Providers::install(&providers);
        settings::SettingsPage::setClipboard(clipboard);
    }

    // A first start (false) or a later one (true); the router goes back to "/".
    Q_INVOKABLE void resetOnboarding(bool completed)
    {
        if (completed)
            onboarding.complete();
        else
            onboarding.replay();
        router.go(QStringLiteral("/"));
    }
    Q_INVOKABLE void setActiveTransfers(int count) { summary.setCount(count); }
    Q_INVOKABLE void setLanguage(const QString& language) { texts.setLanguage(language); }
    Q_INVOKABLE QStringList serviceCalls() const { return service.calls; }
    Q_INVOKABLE void clearServiceCalls() { service.calls.clear(); }
    Q_INVOKABLE QString clipboardText() const { return clipboard->content; }
    Q_INVOKABLE void setFolderAnswer(const QString& path) { folderPicker.answer = path; }
    Q_INVOKABLE QString folderPickerTitle() const { return folderPicker.lastTitle; }
    // Paired devices as the service lists them: maps of id, name, os, deviceType and minutesAgo (last seen).
    Q_INVOKABLE void setPairedDevices(const QVariantList& devices)
    {
        service.pairedDevices.clear();
        for (const QVariant& v : devices)
            addPairedDevice(v.toMap());
    }
    // A pairing that happens while the application runs: the device is stored, then the service publishes its list.
    Q_INVOKABLE void pairDevice(const QVariantMap& device)
    {
        addPairedDevice(device);
        service.publishDevices();
    }
    Q_INVOKABLE void setRemoveError(const QString& error)
    {
        service.removeError = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    }
    Q_INVOKABLE void setPairedDevicesError(const QString& error)
    {
        service.pairedDevicesError = error.isEmpty() ? std::nullopt : std::optional<QString>(error);
    }
    Q_INVOKABLE int pairedDevicesCalls() const { return service.pairedDevicesCalls; }

    void addPairedDevice(const QVariantMap& m)
    {
        lan::PairedDevice d;
        d.id = m.value(QStringLiteral("id")).toString();
        d.name = m.value(QStringLiteral("name")).toString();
        const auto wire = [&](const char* key) { return m.value(QLatin1String(key)).toString().toStdString(); };
        d.os = lan::enumFromName<lan::DeviceOS>(wire("os")).value_or(lan::DeviceOS::unknown);
        d.deviceType = lan::enumFromName<lan::DeviceType>(wire("deviceType")).value_or(lan::DeviceType::unknown);
        d.lastSeen = QDateTime::currentDateTime().addSecs(-60 * m.value(QStringLiteral("minutesAgo")).toInt());
        service.pairedDevices << d;
    }

    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    FakeFolderPicker folderPicker;
    std::shared_ptr<test::MemoryPreferenceStore> prefs = std::make_shared<test::MemoryPreferenceStore>();
    SettingsNotifier settings{prefs, QStringLiteral("host")};
    OnboardingNotifier onboarding{prefs, false};
    test::FakeTransferService service;
    test::FakeClock wall;
    Monotonic monotonic;
    EveryoneWindow everyone{wall, monotonic, [this](bool v) { settings.setVisiblePairedOnly(v); }};
    Router router{[this](const QString& path) { return onboardingRedirect(onboarding.completed(), path); }};
    SidebarExpandedNotifier sidebar;
    l10n::AppLocalizationsQml texts;
    l10n::TvKitLocalizationsQml kitTexts;
    QmlAppSettings qmlSettings{settings};
    AppearanceBinding appearance{
        settings, *kit::ThemeController::instance(), [this](const QString& language) { texts.setLanguage(language); }};
    TransferThemeTones tones{kit::ThemeController::instance()};
    SectionThemes sectionThemes{*kit::ThemeController::instance()};
    ActiveTransferSummary summary;
    Providers providers{Providers::Parts{
        .service = &service,
        .settings = &qmlSettings,
        .onboarding = &onboarding,
        .router = &router,
        .everyoneWindow = &everyone,
        .sidebar = &sidebar,
        .texts = &texts,
        .kitTexts = &kitTexts,
        .appearance = &appearance,
        .tones = &tones,
        .sectionThemes = &sectionThemes,
        .transferSummary = &summary,
        .folderPicker = &folderPicker,
    }};
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // The controls wear the kit's style, as in the application.
    void applicationAvailable() { kit::useKitStyle(); }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        _fixture = std::make_unique<Fixture>();
        test::prepareAppQmlEngine(*engine, _fixture.get());
    }
    void cleanupTestCase() { _fixture.reset(); }

private:
    std::unique_ptr<Fixture> _fixture;
};

} // namespace

QUICK_TEST_MAIN_WITH_SETUP(app_qml, Setup)

#include "app_qml_test_main.moc"
