#pragma once

// What the application's own QML module "Sonvale.App" publishes from C++: the command model behind the
// window's shortcuts, as the singleton `ShellCommands` whose factory hands out the composition root's
// instance (QML never owns it). Only the main window uses it, so it lives on the application's floor.

#include "app/shell/AppCommands.h"
#include "platform/Installed.h"

#include <QJSEngine>
#include <QtQml/qqml.h>

class QQmlEngine;

namespace sv::appqml {

struct ShellCommandsForeign {
    Q_GADGET
    QML_FOREIGN(sv::AppCommands)
    QML_SINGLETON
    QML_NAMED_ELEMENT(ShellCommands)
public:
    static sv::AppCommands *create(QQmlEngine *, QJSEngine *)
    {
        sv::AppCommands *commands = &platform::Installed<sv::AppCommands>::get();
        QJSEngine::setObjectOwnership(commands, QJSEngine::CppOwnership);
        return commands;
    }
};

} // namespace sv::appqml
