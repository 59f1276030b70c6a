// Qt Quick tests of the player screen's controls, against a stand-in model, on the offscreen
// platform with a hand-moved clock.

#include "QuickTest.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PlayerPlugin)

QUICK_TEST_MAIN_WITH_SETUP(player, sv::test::QuickTestSetup)
