#pragma once

// The QML module "Sonvale.Core": the shared managers as singletons whose factories hand out the
// instance the composition root built and installed (QML never owns it), and the pulse panel's view
// model as a creatable type. The classes live on lower floors that do not use Qt Qml, so each is
// published through a foreign wrapper here.

#include "appcore/AppStorage.h"
#include "appcore/Router.h"
#include "appcore/ScreenServices.h"
#include "appcore/TipManager.h"
#include "auth/AuthenticationManager.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/PulseViewModel.h"
#include "playback/RowListModel.h"
#include "playback/TaskManager.h"
#include "services/ConfigurationService.h"
#include "services/ServiceError.h"

#include <QJSEngine>
#include <QtQml/qqml.h>

class QQmlEngine;

namespace sv::coreqml {

// The root's instance of T, kept in C++'s ownership.
template<typename T>
T *rootInstance()
{
    T *instance = &T::shared();
    QJSEngine::setObjectOwnership(instance, QJSEngine::CppOwnership);
    return instance;
}

struct MusicManagerForeign {
    Q_GADGET
    QML_FOREIGN(sv::MusicManager)
    QML_SINGLETON
    QML_NAMED_ELEMENT(MusicManager)
public:
    static sv::MusicManager *create(QQmlEngine *, QJSEngine *) { return rootInstance<sv::MusicManager>(); }
};

struct LayerManagerForeign {
    Q_GADGET
    QML_FOREIGN(sv::LayerManager)
    QML_SINGLETON
    QML_NAMED_ELEMENT(LayerManager)
public:
    static sv::LayerManager *create(QQmlEngine *, QJSEngine *) { return rootInstance<sv::LayerManager>(); }
};

// Why a service call gave no result, for the screens to tell apart: ServiceErrors.SignedOut,
// .Offline, .Refused, .Deactivated, .BadAnswer.
namespace ServiceErrorsForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(sv::ServiceErrors)
QML_NAMED_ELEMENT(ServiceErrors)
} // namespace ServiceErrorsForeign

// Every list model the managers and the screens' view models publish, known to QML by this one face:
// its named roles and count.
struct RowListModelForeign {
    Q_GADGET
    QML_FOREIGN(sv::RowListModel)
    QML_ANONYMOUS
};

struct TaskManagerForeign {
    Q_GADGET
    QML_FOREIGN(sv::TaskManager)
    QML_SINGLETON
    QML_NAMED_ELEMENT(TaskManager)
public:
    static sv::TaskManager *create(QQmlEngine *, QJSEngine *) { return rootInstance<sv::TaskManager>(); }
};

struct ConfigurationServiceForeign {
    Q_GADGET
    QML_FOREIGN(sv::ConfigurationService)
    QML_SINGLETON
    QML_NAMED_ELEMENT(ConfigurationService)
public:
    static sv::ConfigurationService *create(QQmlEngine *, QJSEngine *)
    {
        return rootInstance<sv::ConfigurationService>();
    }
};

struct AuthenticationManagerForeign {
    Q_GADGET
    QML_FOREIGN(sv::AuthenticationManager)
    QML_SINGLETON
    QML_NAMED_ELEMENT(AuthenticationManager)
public:
    static sv::AuthenticationManager *create(QQmlEngine *, QJSEngine *)
    {
        return rootInstance<sv::AuthenticationManager>();
    }
};

struct RouterForeign {
    Q_GADGET
    QML_FOREIGN(sv::Router)
    QML_SINGLETON
    QML_NAMED_ELEMENT(Router)
public:
    static sv::Router *create(QQmlEngine *, QJSEngine *) { return rootInstance<sv::Router>(); }
};

struct TipManagerForeign {
    Q_GADGET
    QML_FOREIGN(sv::TipManager)
    QML_SINGLETON
    QML_NAMED_ELEMENT(TipManager)
public:
    static sv::TipManager *create(QQmlEngine *, QJSEngine *) { return rootInstance<sv::TipManager>(); }
};

struct AppStorageForeign {
    Q_GADGET
    QML_FOREIGN(sv::AppStorage)
    QML_SINGLETON
    QML_NAMED_ELEMENT(AppStorage)
public:
    static sv::AppStorage *create(QQmlEngine *, QJSEngine *) { return rootInstance<sv::AppStorage>(); }
};

// The pulse panel's view model, known to QML by its base for the properties that carry it.
struct PulseViewModelForeign {
    Q_GADGET
    QML_FOREIGN(sv::PulseViewModel)
    QML_ANONYMOUS
};

// The pulse panel's view model as the panel makes it: on the pulse player and the listening record of
// the services the composition root installed for the screens.
class ScreenPulseViewModel : public sv::PulseViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(PulseViewModel)
public:
    explicit ScreenPulseViewModel(QObject *parent = nullptr) : ScreenPulseViewModel(ScreenServices::installed(), parent) {}
    explicit ScreenPulseViewModel(const ScreenServices &services, QObject *parent = nullptr)
        : PulseViewModel(platform::required(services.beatsPlayer, "the pulse player"),
                         platform::required(services.pulseAnalytics, "the listening record"),
                         services.analyticsOrInstalled(), parent)
    {
    }
};

} // namespace sv::coreqml
