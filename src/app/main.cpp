#include "app/Application.h"
#include "app/MemoryRelease.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sonvale_CorePlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_AppPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_AccountPlugin)

int main(int argc, char **argv)
{
    sv::MemoryRelease::configureHeap();
    sv::Application application;
    return application.run(argc, argv);
}
