#include "app/QmlTypes.h"

#include "appcore/TipManager.h"
#include "appcore/Router.h"
#include "appcore/AppStorage.h"

#include "auth/AuthenticationManager.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/PulseViewModel.h"
#include "playback/TaskManager.h"
#include "services/ConfigurationService.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace sv {

namespace {

// A singleton factory that gives QML the root's instance and keeps its ownership in C++.
template<typename T>
void registerShared(const char *name)
{
    qmlRegisterSingletonType<T>(kCoreUri, kCoreMajor, kCoreMinor, name, [](QQmlEngine *, QJSEngine *) -> QObject * {
        T *instance = &T::shared();
        QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
        return instance;
    });
}

} // namespace

void registerSharedManagers()
{
    registerShared<MusicManager>("MusicManager");
    registerShared<LayerManager>("LayerManager");
    registerShared<TaskManager>("TaskManager");
    registerShared<ConfigurationService>("ConfigurationService");
    registerShared<AuthenticationManager>("AuthenticationManager");
    registerShared<Router>("Router");
    registerShared<TipManager>("TipManager");
    registerShared<AppStorage>("AppStorage");
    qmlRegisterType<PulseViewModel>(kCoreUri, kCoreMajor, kCoreMinor, "PulseViewModel");
}

} // namespace sv
