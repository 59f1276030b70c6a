#pragma once

// Deleting the account: the listener types the word "delete" (any case, nothing trimmed) and presses
// the button; the backend deletes the account, the listener is signed out of the identity service as
// well, and the welcome screen becomes the only screen. A failure is shown in red above the button.
// Main thread only.

#include "appcore/ScreenServices.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sv {

class AuthenticationManager;
class Router;
class SonvaleRepository;

class AccountDeleteViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString deleteText READ deleteText WRITE setDeleteText NOTIFY deleteTextChanged)
    Q_PROPERTY(bool isConfirmed READ isConfirmed NOTIFY deleteTextChanged)
public:
    explicit AccountDeleteViewModel(QObject *parent = nullptr);
    explicit AccountDeleteViewModel(const ScreenServices &services, QObject *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    const QString &error() const { return m_error; }
    const QString &deleteText() const { return m_deleteText; }
    void setDeleteText(const QString &text);
    // The typed text, lower-cased as a whole, is "delete".
    bool isConfirmed() const { return isConfirmation(m_deleteText); }
    static bool isConfirmation(const QString &text);

    // Starts the deletion; a second press while one runs does nothing.
    Q_INVOKABLE void deleteAccount();

Q_SIGNALS:
    void isLoadingChanged();
    void errorChanged();
    void deleteTextChanged();

private:
    void setIsLoading(bool value);
    void setError(const QString &value);

    Router &m_router;
    SonvaleRepository &m_sonvale;
    AuthenticationManager &m_auth;
    bool m_isLoading = false;
    QString m_error;
    QString m_deleteText;
};

} // namespace sv
