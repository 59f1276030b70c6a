#pragma once

#include "appcore/ScreenServices.h"

#include "audio/players/OnboardingPlayer.h"
#include "onboarding/OnboardingModels.h"
#include "platform/Clock.h"
#include "playback/ActionPlayerManager.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace sv {

class ConfigurationService;
class MusicManager;
class Router;
class SonvaleRepository;

namespace platform {
class NotificationCenter;
}

// The first-run wizard: three questions, one page each (a profession, a tone found on a pad, a sound
// square), each answer saved to the backend when the listener presses next; only a saved answer moves
// the wizard on. Guide sounds play meanwhile: the looping onboarding sound, whose low-pass follows the
// pad, and one sound per square. The screen makes one model when it is first shown; the guide players
// go with it. Main thread only.
class OnboardingViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentPage READ currentPageValue NOTIFY currentPageChanged)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(bool isCompletedOnboarding READ isCompletedOnboarding NOTIFY isCompletedOnboardingChanged)
    Q_PROPERTY(QString otherField READ otherField WRITE setOtherField NOTIFY otherFieldChanged)
    Q_PROPERTY(float fValue READ fValue WRITE setFValue NOTIFY fValueChanged)
    Q_PROPERTY(float dValue READ dValue WRITE setDValue NOTIFY dValueChanged)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY canContinueChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isLoadingInSkippedView READ isLoadingInSkippedView NOTIFY isLoadingInSkippedViewChanged)
    Q_PROPERTY(bool isSkippedViewPresented READ isSkippedViewPresented NOTIFY isSkippedViewPresentedChanged)
    // The failure text of the last save, empty when there is none to show.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged)
    // The subtitle of the chosen profession (the pad page's title), empty while none is chosen.
    Q_PROPERTY(QString currentRowSubtitle READ currentRowSubtitle NOTIFY currentRowChanged)
    Q_PROPERTY(bool hasCurrentRow READ hasCurrentRow NOTIFY currentRowChanged)
    // Rows: rowType (raw value), title, image (picture name), isSelected (undefined, true or false).
    Q_PROPERTY(sv::RowListModel *listItems READ listItems CONSTANT)
    // Rows: id, title, color, isSelected.
    Q_PROPERTY(sv::RowListModel *squareItems READ squareItems CONSTANT)

public:
    static constexpr float kDefaultFrequency = 7615.0f;
    static constexpr float kDefaultDetune = 5.0f;
    // How long after the final screen's done button the wizard closes.
    static constexpr int kFinishDelayMs = 300;

    explicit OnboardingViewModel(QObject *parent = nullptr);
    explicit OnboardingViewModel(const ScreenServices &services, QObject *parent = nullptr);
    ~OnboardingViewModel() override;

    static const QList<OnboardingPage> &pages();

    OnboardingPage currentPage() const { return m_currentPage; }
    int currentPageValue() const { return int(m_currentPage); }
    int pageCount() const { return int(pages().size()); }
    bool isCompletedOnboarding() const { return m_isCompletedOnboarding; }
    const QString &otherField() const { return m_otherField; }
    void setOtherField(const QString &text);
    float fValue() const { return m_fValue; }
    void setFValue(float value);
    float dValue() const { return m_dValue; }
    void setDValue(float value);
    bool canContinue() const;
    bool isLoading() const { return m_isLoading; }
    bool isLoadingInSkippedView() const { return m_isLoadingInSkippedView; }
    bool isSkippedViewPresented() const { return m_isSkippedViewPresented; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    const std::optional<OnboardingWizardItem> &currentRow() const { return m_currentRow; }
    QString currentRowSubtitle() const;
    bool hasCurrentRow() const { return m_currentRow.has_value(); }
    const std::optional<OnboardingSquareItem> &currentSquare() const { return m_currentSquare; }
    const QList<OnboardingWizardItem> &items() const { return m_items; }
    const QList<OnboardingSquareItem> &squares() const { return m_squares; }
    RowListModel *listItems() { return &m_listModel; }
    RowListModel *squareItems() { return &m_squareModel; }

    audio::OnboardingPlayer &mainPlayer() { return *m_mainPlayer; }
    audio::OnboardingPlayer &squarePlayer() { return *m_squarePlayer; }
    ActionPlayerManager &actionPlayerManager() { return *m_actionPlayerManager; }

    void selectRow(const OnboardingWizardItem &item);
    void selectSquare(const OnboardingSquareItem &item);
    // The row or square at a position of its list, as the pages report taps.
    Q_INVOKABLE void selectRow(int index);
    Q_INVOKABLE void selectSquare(int index);
    Q_INVOKABLE void playSelectedSquare();
    // Saves the current page's answer and, once it is saved, moves on; returns at once.
    Q_INVOKABLE void next();
    Q_INVOKABLE void back();
    // To the player screen: back to it when it is on the stack, else as the only screen.
    Q_INVOKABLE void goHome();

    // The screen's actions. Every appearance starts the guide; the first also pauses the
    // application's music.
    Q_INVOKABLE void appear();
    // The control bar's left button: back on a later page, the skip question on the first.
    Q_INVOKABLE void backOrSkipTapped();
    // The skip question's main button: back into the wizard where it was.
    Q_INVOKABLE void returnToWizard();
    // The skip question's later button: the guide fades out, then the wizard closes.
    Q_INVOKABLE void skipConfirmed();
    // The final screen's done button: the wizard closes a moment later.
    Q_INVOKABLE void finishAfterDelay();
    // Closing a wizard shown by its route: home, then "onboardingClosedByDoItLaterTapped" on the next
    // turn of the main loop.
    Q_INVOKABLE void closeFromRoute();
    Q_INVOKABLE void clearErrorMessage();

Q_SIGNALS:
    void currentPageChanged();
    void isCompletedOnboardingChanged();
    void otherFieldChanged();
    void fValueChanged();
    void dValueChanged();
    void canContinueChanged();
    void isLoadingChanged();
    void isLoadingInSkippedViewChanged();
    void isSkippedViewPresentedChanged();
    void errorMessageChanged();
    void currentRowChanged();
    // The wizard is to close (once per model): the screen decides how, by the way it is shown.
    void closeRequested();

private:
    void loadSavedWizard();
    QCoro::Task<> saveCurrentPage();
    void advance();
    void setCurrentPage(OnboardingPage page);
    void setIsLoading(bool value);
    void setErrorMessage(std::optional<QString> message);
    void publishItems();
    void publishSquares();
    void updateCanContinue();
    void requestClose();

    ConfigurationService &m_configuration;
    Router &m_router;
    SonvaleRepository &m_repository;
    platform::NotificationCenter &m_notifications;
    MusicManager *m_music; // paused when the screen first appears; may be absent
    OnboardingPage m_currentPage = OnboardingPage::list;
    bool m_isCompletedOnboarding = false;
    QString m_otherField;
    float m_fValue = kDefaultFrequency;
    float m_dValue = kDefaultDetune;
    std::optional<OnboardingWizardItem> m_currentRow;
    std::optional<OnboardingSquareItem> m_currentSquare;
    bool m_isLoading = false;
    bool m_isLoadingInSkippedView = false;
    bool m_isSkippedViewPresented = false;
    bool m_canContinue = false;
    bool m_appeared = false;
    bool m_closeRequested = false;
    std::unique_ptr<ActionPlayerManager> m_actionPlayerManager;
    std::unique_ptr<audio::OnboardingPlayer> m_squarePlayer;
    std::unique_ptr<audio::OnboardingPlayer> m_mainPlayer;
    std::optional<QString> m_errorMessage;
    QList<OnboardingWizardItem> m_items;
    QList<OnboardingSquareItem> m_squares;
    TypedRowListModel<OnboardingListRow> m_listModel;
    TypedRowListModel<OnboardingSquareRow> m_squareModel;
    platform::Timer m_finishTimer;
};

} // namespace sv
