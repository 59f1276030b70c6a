#pragma once

#include "services/ServiceError.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace sv {

class ConfigurationService;
class Router;
class SessionManager;

// The root screen's model: decides the first screen from the stored session, carries out the
// sign-out that follows a deactivated account, and the analytics of the window's life.
class RootViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isShowingConnectionIssue READ isShowingConnectionIssue WRITE setShowingConnectionIssue NOTIFY
                   isShowingConnectionIssueChanged)
public:
    struct Services {
        // True when the stored session holds; false or an error sends the listener to the welcome screen.
        std::function<QCoro::Task<ServiceResult<bool>>()> validateSession;
        std::function<bool()> locationAuthorized;
        std::function<bool()> isConnected;
        std::function<bool()> isApplicationActive;
        ConfigurationService *configuration = nullptr;
        Router *router = nullptr;
        SessionManager *session = nullptr;
    };

    // The shared instances the composition root built.
    explicit RootViewModel(QObject *parent = nullptr);
    RootViewModel(Services services, QObject *parent);

    bool isShowingConnectionIssue() const { return m_showingConnectionIssue; }
    void setShowingConnectionIssue(bool showing);

    // Validates the stored session, then sets the stack's root: home when it holds, welcome when not.
    QCoro::Task<> checkSession();
    // Ends the session (SessionManager::signOut) and returns to the welcome screen.
    QCoro::Task<> logout();

    // Started by the screen when it first shows; the session check runs on a later turn.
    Q_INVOKABLE void appeared();
    // The window went to the minimised state.
    Q_INVOKABLE void windowMinimized();

Q_SIGNALS:
    void isShowingConnectionIssueChanged();

private:
    void handleConnectivityIssue();
    void startupTask();

    Services m_services;
    bool m_showingConnectionIssue = false;
    bool m_appeared = false;
};

} // namespace sv
