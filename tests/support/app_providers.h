#pragma once

// The App's registry of long-lived objects over fakes, installed for the views: settings in memory (device name
// "Studio", loaded; the language setting re-texts at once), onboarding completed unless told otherwise, the recording
// FakeTransferService with the real TransferNotifier and HistoryNotifier over it, English texts, the light theme, a
// still desktop motion value, a folder picker that answers what the test says, a URL opener that records, the slot
// "transferCountChip" filled with the real chip and the transfers page at "/transfers". The holders subscribe once the
// event loop runs (drainEvents()); the transfer holder's timed refresh is an hour apart and the history searches
// without delay, so tests drive them with the fake's signals:
//   AppProviders app;  drainEvents();
//   app.service.activeTransfers = {...};  Q_EMIT app.service.activeTransfersChanged();
// A program that shows views from it imports the static plugins Tavelo_KitPlugin, Tavelo_AppPlugin and
// Tavelo_TransferPlugin and links tavelo_transfer_ui.

#include "app_localizations_qml.h"
#include "fake_clock.h"
#include "fake_transfer_service.h"
#include "features/app_settings/app_settings.h"
#include "features/app_settings/theme.h"
#include "features/history/history_notifier.h"
#include "features/transfer/transfer_notifier.h"
#include "memory_preference_store.h"
#include "recording_url_opener.h"
#include "shell/appearance_binding.h"
#include "shell/folder_picker.h"
#include "shell/nav_item.h"
#include "shell/providers.h"
#include "shell/qml_app_settings.h"
#include "shell/router.h"
#include "shell/section_theme.h"
#include "shell/visibility_window.h"
#include "theme/system_appearance.h"
#include "theme/theme_controller.h"
#include "tv_kit_localizations_qml.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace tavelo::test {

class StillMonotonicClock final : public shell::MonotonicClock {
public:
    qint64 elapsedMs() const override { return 0; }
};

// Answers every pick at once with `answer` (the empty text: cancelled) and keeps the title it was given.
class FakeFolderPicker final : public shell::FolderPicker {
public:
    void pick(QQuickItem*, const QString& title, const QString&, const QJSValue& done) override
    {
        lastTitle = title;
        QJSValue(done).call({QJSValue(answer)});
    }
    QString answer;
    QString lastTitle;
};

struct AppProviders {
    // What a program replaces of the fakes: the preferences (memory with the device "Studio", and the light theme,
    // unless given), the URL opener and the folder picker, and the updater's providers (none unless made here, over
    // this registry's settings and texts).
    struct Options {
        bool onboardingCompleted = true;
        std::shared_ptr<PreferenceStore> store;
        UrlOpener* urlOpener = nullptr;
        shell::FolderPicker* folderPicker = nullptr;
        std::function<std::unique_ptr<QObject>(AppProviders&)> makeAppUpdate;
    };

    explicit AppProviders(bool onboardingCompleted = true)
        : AppProviders(Options{.onboardingCompleted = onboardingCompleted})
    {
    }
    explicit AppProviders(Options options)
        : _options(std::move(options))
    {
        if (!_options.store)
            prefs->setString(shell::settings_keys::deviceName, QStringLiteral("Studio"));
        settings.load();
        if (_options.onboardingCompleted)
            onboarding.complete();
        installAppTheme(*kit::ThemeController::instance());
        if (!_options.store)
            kit::ThemeController::instance()->setMode(kit::ThemeMode::light);
        providers.pageRegistry().registerSlot(QStringLiteral("transferCountChip"),
            QUrl(QStringLiteral("qrc:/qt/qml/Tavelo/Transfer/TransferCountChip.qml")));
        providers.pageRegistry().registerPage(
            QStringLiteral("/transfers"), QUrl(QStringLiteral("qrc:/qt/qml/Tavelo/Transfer/TransferDashboard.qml")));
        shell::Providers::install(&providers);
    }
    AppProviders(const AppProviders&) = delete;
    AppProviders& operator=(const AppProviders&) = delete;

    // Light (false) or dark (true), for the whole process.
    static void setDark(bool dark)
    {
        kit::ThemeController::instance()->setMode(dark ? kit::ThemeMode::dark : kit::ThemeMode::light);
    }

private:
    Options _options; // first: the members below read it

public:
    std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<PreferenceStore> store = _options.store ? _options.store : prefs;
    shell::SettingsNotifier settings{store, QStringLiteral("host")};
    // A program's own store starts as the App would after onboarding (the router's first route reads the seed); the
    // memory store starts not completed, as the tests expect.
    shell::OnboardingNotifier onboarding{store, _options.store&& _options.onboardingCompleted};
    FakeTransferService service;
    FakeClock wall;
    StillMonotonicClock monotonic;
    shell::EveryoneWindow everyone{wall, monotonic, [this](bool v) { settings.setVisiblePairedOnly(v); }};
    shell::Router router{
        [this](const QString& path) { return shell::onboardingRedirect(onboarding.completed(), path); }};
    shell::SidebarExpandedNotifier sidebar;
    l10n::AppLocalizationsQml texts;
    l10n::TvKitLocalizationsQml kitTexts;
    shell::QmlAppSettings qmlSettings{settings};
    shell::AppearanceBinding appearance{settings, *kit::ThemeController::instance(), [this](const QString& language) {
                                            texts.setLanguage(language);
                                            kitTexts.setLanguage(language);
                                        }};
    TransferThemeTones tones{kit::ThemeController::instance()};
    shell::SectionThemes sectionThemes{*kit::ThemeController::instance()};
    kit::FixedSystemMotion motion;
    FakeFolderPicker folderPicker;
    RecordingUrlOpener urlOpener;
    transfer::TransferNotifier transfers{service, {.refreshInterval = std::chrono::hours(1)}};
    history::HistoryNotifier history{service, {.searchDelay = std::chrono::milliseconds(0)}}; // searches at once
    std::unique_ptr<QObject> appUpdate = _options.makeAppUpdate ? _options.makeAppUpdate(*this) : nullptr;
    shell::Providers providers{shell::Providers::Parts{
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
        .transfers = &transfers,
        .history = &history,
        .folderPicker = _options.folderPicker ? _options.folderPicker : &folderPicker,
        .appUpdate = appUpdate.get(),
        .urlOpener = _options.urlOpener ? _options.urlOpener : &urlOpener,
    }};
};

} // namespace tavelo::test
