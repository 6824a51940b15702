// Runs the shell's Quick Tests (tst_*.qml in this folder) against a Providers registry of fakes: settings in
// memory (device name "Studio", loaded), a first start (onboarding not completed), a recording transfer service,
// a transfer summary and the desktop's reduced-motion value, which the tests set through `fixture`.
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
#include "fake_clock.h"
#include "fake_transfer_service.h"
#include "memory_preference_store.h"
#include "theme/system_appearance.h"
#include "theme/theme_controller.h"
#include "tv_kit_localizations_qml.h"

#include <QtQuickTest>

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)

using namespace tavelo;
using namespace tavelo::shell;

namespace {

class Monotonic final : public MonotonicClock {
public:
    qint64 elapsedMs() const override { return 0; }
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
    Q_INVOKABLE void setReducedMotion(bool reduced) { motion.setReducedMotion(reduced); }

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
    AppearanceBinding appearance{settings, *kit::ThemeController::instance(), {}};
    TransferThemeTones tones{kit::ThemeController::instance()};
    SectionThemes sectionThemes{*kit::ThemeController::instance()};
    ActiveTransferSummary summary;
    kit::FixedSystemMotion motion;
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
        .motion = &motion,
        .transferSummary = &summary,
    }};
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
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
