// Runs the shared widgets' Quick Tests (tst_*.qml in this folder) with a Providers registry holding the texts and
// the tones, and identity notices made to order through `fixture`.
#include "app_localizations_qml.h"
#include "app_qml_engine.h"
#include "binding_loop_guard.h"
#include "features/app_settings/theme.h"
#include "shell/identity_reset_banner.h"
#include "shell/providers.h"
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

QCoro::Task<bool> answerWith(bool value)
{
    co_return value;
}

class Fixture final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int repairs MEMBER repairs NOTIFY repaired)
public:
    Fixture()
    {
        installAppTheme(*kit::ThemeController::instance());
        kit::ThemeController::instance()->setMode(kit::ThemeMode::light);
        Providers::install(&providers);
    }

    Q_INVOKABLE void setDark(bool dark)
    {
        kit::ThemeController::instance()->setMode(dark ? kit::ThemeMode::dark : kit::ThemeMode::light);
    }
    // A notice source: "" (none), "repairNeeded", "keyStoreUnreadable" or "keyStoreCorrupt"; its repairs answer
    // with `answers` in turn (false once they run out). Counted in `repairs`.
    Q_INVOKABLE QObject* noticeSource(const QString& notice, const QVariantList& answers = {})
    {
        std::optional<lan::IdentityNotice> value;
        if (notice == QLatin1String("repairNeeded"))
            value = lan::IdentityNotice::repairNeeded;
        else if (notice == QLatin1String("keyStoreUnreadable"))
            value = lan::IdentityNotice::keyStoreUnreadable;
        else if (notice == QLatin1String("keyStoreCorrupt"))
            value = lan::IdentityNotice::keyStoreCorrupt;
        auto queue = std::make_shared<QVariantList>(answers);
        return new IdentityNoticeSource(
            value,
            [this, queue] {
                ++repairs;
                Q_EMIT repaired();
                return answerWith(!queue->isEmpty() && queue->takeFirst().toBool());
            },
            this);
    }

    int repairs = 0;
    l10n::AppLocalizationsQml texts;
    l10n::TvKitLocalizationsQml kitTexts;
    TransferThemeTones tones{kit::ThemeController::instance()};
    Providers providers{Providers::Parts{.texts = &texts, .kitTexts = &kitTexts, .tones = &tones}};

Q_SIGNALS:
    void repaired();
};

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        test::guardEngine(*engine);
        _fixture = std::make_unique<Fixture>();
        test::prepareAppQmlEngine(*engine, _fixture.get());
    }
    void cleanupTestCase() { _fixture.reset(); }

private:
    std::unique_ptr<Fixture> _fixture;
};

} // namespace

// A binding loop printed by any test fails the run.
int main(int argc, char** argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    tavelo::test::installBindingLoopGuard();
    return tavelo::test::failOnBindingLoops(quick_test_main_with_setup(argc, argv, "shared_qml", nullptr, &setup));
}

#include "shared_qml_test_main.moc"
