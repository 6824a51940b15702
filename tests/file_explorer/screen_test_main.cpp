// main() of the explorer screen tests (tests/support/screen_test_main.h) with the App's QML modules they show.
#include "screen_test_main.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_ExplorerPlugin)

int main(int argc, char** argv)
{
    return tavelo::test::runScreenTests(argc, argv, TAVELO_TEST_ARTIFACTS "/explorer");
}
