// A screen-test program (tests/support/screen_test_main.h) whose only test makes a QML binding loop and passes
// otherwise: the guard of the shared main must fail it.
#include "screen_test_main.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace {

TEST(BindingLoopGuard, PlantedLoopInsideATest)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nQtObject { property bool closed: false; property int a: closed ? b + 1 : 0;"
                      " property int b: a + 1 }",
        QUrl());
    std::unique_ptr<QObject> looping(component.create());
    ASSERT_TRUE(looping) << qPrintable(component.errorString());
    looping->setProperty("closed", true);
    EXPECT_TRUE(looping->property("closed").toBool());
}

} // namespace

int main(int argc, char** argv)
{
    return tavelo::test::runScreenTests(argc, argv, TAVELO_TEST_ARTIFACTS "/binding_guard");
}
