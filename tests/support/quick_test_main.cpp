/*
 * Wraps a Qt Quick Test run in the binding loop guard, which gets the last word on the exit
 * status.
 */
#include "quick_test_main.h"

#include "app_qml_engine.h"
#include "binding_loop_guard.h"
#include "theme/kit_style.h"

#include <QtQuickTest>

namespace tavelo::test {

QuickTestSetup::QuickTestSetup(MakeFixture makeFixture)
    : _makeFixture(std::move(makeFixture))
{
}

QuickTestSetup::~QuickTestSetup() = default;

void QuickTestSetup::applicationAvailable()
{
    kit::useKitStyle();
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    guardEngine(*engine);
    _fixture = _makeFixture();
    prepareAppQmlEngine(*engine, _fixture.get());
}

void QuickTestSetup::cleanupTestCase()
{
    // The setup object outlives the application that quick_test_main_with_setup() creates, so the
    // fixture has to go here, not in the destructor.
    _fixture.reset();
}

int runQuickTests(int argc, char** argv, const char* name, QuickTestSetup::MakeFixture makeFixture)
{
    QuickTestSetup setup(std::move(makeFixture));
    installBindingLoopGuard();
    const int rc = quick_test_main_with_setup(argc, argv, name, nullptr, &setup);
    return failOnBindingLoops(rc);
}

} // namespace tavelo::test
