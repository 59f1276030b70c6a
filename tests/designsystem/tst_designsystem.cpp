// Qt Quick tests of the design-system controls, on the offscreen platform with a hand-moved clock.

#include "QuickTest.h"

#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)

QUICK_TEST_MAIN_WITH_SETUP(designsystem, sv::test::QuickTestSetup)
