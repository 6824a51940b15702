// main() of the USB screen tests (tests/support/screen_test_main.h) with the kit's, the USB and the shell's QML
// modules.
#include "screen_test_main.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tavelo_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_UsbPlugin)
Q_IMPORT_QML_PLUGIN(Tavelo_AppPlugin) // the shell's StatusDot
Q_IMPORT_QML_PLUGIN(Tavelo_StylePlugin)

int main(int argc, char** argv)
{
    return tavelo::test::runScreenTests(argc, argv, TAVELO_TEST_ARTIFACTS "/usb");
}
