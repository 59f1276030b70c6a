/*
 * Restores the saved wizard answers, takes new ones page by page and drives the guide sounds
 * alongside. The constructor fills the rows, the squares and the pad values before the screen
 * reads them. After that a choice updates its item list, publishes it to its row model and
 * rechecks whether the page can be left. next() starts a coroutine that sends the current page's
 * answer to the repository, and a confirmed save leads to advance(), which turns the page or marks
 * the wizard completed. The skip path and the final delay both end in requestClose(), which emits
 * at most once.
 */
#include "onboarding/OnboardingViewModel.h"

#include "appcore/Router.h"
#include "core/NotificationNames.h"
#include "designsystem/kit/ColorTokens.h"
#include "platform/Installed.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "playback/GuideSoundPlayers.h"
#include "playback/MusicManager.h"
#include "services/ConfigurationService.h"
#include "services/repository/SonvaleRepository.h"

#include <QCoreApplication>
#include <QPointer>

namespace sv {

namespace {

using File = audio::OnboardingPlayer::AudioFileName;

// The ids run from 1 to 4 and each title is its id as text. loadSavedWizard() selects by id, while
// selectSquare() sets the flags by title and playSelectedSquare() finds the sound by title, so the
// two must stay in step.
QList<OnboardingSquareItem> allSquares()
{
    return {
        {QStringLiteral("1"), std::nullopt, ColorTokens::purple(), 1},
        {QStringLiteral("2"), std::nullopt, ColorTokens::yellow(), 2},
        {QStringLiteral("3"), std::nullopt, ColorTokens::peach(), 3},
        {QStringLiteral("4"), std::nullopt, ColorTokens::coral(), 4},
    };
}

} // namespace

// advance() and back() step through this list by index, so its last entry is the page whose save
// completes the wizard.
const QList<OnboardingPage> &OnboardingViewModel::pages()
{
    static const QList<OnboardingPage> order{OnboardingPage::list, OnboardingPage::dot, OnboardingPage::square};
    return order;
}

OnboardingViewModel::OnboardingViewModel(QObject *parent)
    : OnboardingViewModel(ScreenServices::installed(), parent)
{
}

// Only the player may be null, which appear() checks; the other services used here are required.
OnboardingViewModel::OnboardingViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      m_configuration(platform::required(services.configuration, "the configuration")),
      m_router(platform::required(services.router, "the router")),
      m_repository(platform::required(services.repository, "the backend")),
      m_notifications(platform::required(services.notifications, "the notification centre")),
      m_music(services.player)
{
    const GuideSoundPlayers &sounds = platform::required(services.guideSounds, "the guide sounds");
    // The players must exist before loadSavedWizard(), which hands the restored frequency and
    // detune to m_mainPlayer.
    m_actionPlayerManager = sounds.makeActionPlayers(0.2f);
    // Two separate guide players let one sound fade out while the other starts, as happens between
    // the pad and the squares.
    m_squarePlayer = sounds.makeGuidePlayer(0.5, 1.0);
    m_mainPlayer = sounds.makeGuidePlayer(0.5, 1.0);
    loadSavedWizard();
    // Loading rechecks this only if the frequency changes, so a restored row needs this call to be
    // counted.
    updateCanContinue();
}

OnboardingViewModel::~OnboardingViewModel() = default;

// ---- the saved answers ---------------------------------------------------------------------------

void OnboardingViewModel::loadSavedWizard()
{
    const QString profession = m_configuration.wizardProfession().value_or(QString());
    std::optional<OnboardingWizardRowType> savedRow;
    // Text that rowType() does not know is taken as typed under "other": that row is selected and
    // the text comes back in m_otherField.
    if (!profession.isEmpty())
        savedRow = onboarding::rowType(profession).value_or(OnboardingWizardRowType::other);
    // A missing or out-of-range number falls back to square 1, so 0 and 5 both give 1 and
    // m_currentSquare is set once loading is done.
    qint64 savedSquare = m_configuration.wizardSquare().value_or(1);
    if (savedSquare < 1 || savedSquare > 4)
        savedSquare = 1;

    m_items.clear();
    for (auto type : onboarding::allRowTypes()) {
        m_items.append({type, savedRow ? std::optional<bool>(type == *savedRow) : std::nullopt});
        // Copied after the append, so that m_currentRow carries the selected flag too.
        if (savedRow && type == *savedRow)
            m_currentRow = m_items.last();
    }
    // An empty optional equals no row type, so this is skipped when no profession was saved.
    if (savedRow == OnboardingWizardRowType::other)
        m_otherField = profession;

    m_squares = allSquares();
    for (auto &square : m_squares) {
        square.isSelected = square.id == savedSquare;
        if (square.id == savedSquare)
            m_currentSquare = square;
    }
    publishItems();
    publishSquares();

    // The setters are used instead of the members because they also pass the values on to the
    // player.
    setFValue(m_configuration.wizardFrequency().value_or(kDefaultFrequency));
    setDValue(m_configuration.wizardDetune().value_or(kDefaultDetune));
}

// Rebuilds the whole list from m_items; a changed flag reaches QML only after this call.
void OnboardingViewModel::publishItems()
{
    QList<OnboardingListRow> rows;
    for (const auto &item : m_items) {
        rows.append({.rowType = onboarding::rawValue(item.rowType),
                     .title = item.id(),
                     .image = onboarding::imageName(item.rowType),
                     .isSelected = item.isSelected});
    }
    m_listModel.setRows(std::move(rows));
}

void OnboardingViewModel::publishSquares()
{
    QList<OnboardingSquareRow> rows;
    for (const auto &square : m_squares)
        rows.append({.squareId = square.id, .title = square.title, .color = square.color, .isSelected = square.isSelected});
    m_squareModel.setRows(std::move(rows));
}

// ---- fields --------------------------------------------------------------------------------------

void OnboardingViewModel::setOtherField(const QString &text)
{
    if (text == m_otherField)
        return;
    m_otherField = text;
    Q_EMIT otherFieldChanged();
    updateCanContinue();
}

// The player is told the frequency on each call, changed or not: at start-up the saved value may
// equal the default the member already holds, and the player would otherwise not hear of it. The
// signal goes out only on a real change, which also keeps a two-way binding from looping.
void OnboardingViewModel::setFValue(float value)
{
    const bool changed = value != m_fValue;
    m_fValue = value;
    m_mainPlayer->setFrequency(value);
    if (changed) {
        Q_EMIT fValueChanged();
        updateCanContinue();
    }
}

void OnboardingViewModel::setDValue(float value)
{
    const bool changed = value != m_dValue;
    m_dValue = value;
    m_mainPlayer->setDetune(value);
    // The detune has no part in canContinue(), so no recheck follows.
    if (changed)
        Q_EMIT dValueChanged();
}

// Works from the live state, while m_canContinue only remembers the last announced result. On the
// first page "other" with an empty text counts as no answer; on the pad page a frequency of
// exactly 0 does.
bool OnboardingViewModel::canContinue() const
{
    switch (m_currentPage) {
    case OnboardingPage::list:
        return m_currentRow && (m_currentRow->rowType != OnboardingWizardRowType::other || !m_otherField.isEmpty());
    case OnboardingPage::dot: return m_fValue != 0.0f;
    case OnboardingPage::square: return m_currentSquare.has_value();
    }
    return false;
}

// The signal fires only when the result flips. Code that changes an input of canContinue() has to
// call this, or bindings to the property go stale.
void OnboardingViewModel::updateCanContinue()
{
    const bool value = canContinue();
    if (value == m_canContinue)
        return;
    m_canContinue = value;
    Q_EMIT canContinueChanged();
}

QString OnboardingViewModel::currentRowSubtitle() const
{
    return m_currentRow ? onboarding::subtitle(m_currentRow->rowType) : QString();
}

void OnboardingViewModel::setCurrentPage(OnboardingPage page)
{
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    Q_EMIT currentPageChanged();
    // Each page has its own condition for continuing, so the result can change with the page
    // alone.
    updateCanContinue();
}

void OnboardingViewModel::setIsLoading(bool value)
{
    if (value == m_isLoading)
        return;
    m_isLoading = value;
    Q_EMIT isLoadingChanged();
}

void OnboardingViewModel::setErrorMessage(std::optional<QString> message)
{
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void OnboardingViewModel::clearErrorMessage() { setErrorMessage(std::nullopt); }

// ---- choices -------------------------------------------------------------------------------------

void OnboardingViewModel::selectRow(const OnboardingWizardItem &item)
{
    // While a save is running the choice stays as it was sent.
    if (m_isLoading)
        return;
    // Choosing "other" starts with an empty text, even when it was chosen before, so the page
    // cannot be left until something is typed.
    if (item.rowType == OnboardingWizardRowType::other)
        setOtherField(QString());
    m_currentRow = item;
    // Rows are matched by their localised title, so two professions must not share one.
    for (auto &row : m_items)
        row.isSelected = row.id() == item.id();
    publishItems();
    Q_EMIT currentRowChanged();
    updateCanContinue();
}

void OnboardingViewModel::selectRow(int index)
{
    if (index >= 0 && index < m_items.size())
        selectRow(m_items.at(index));
}

void OnboardingViewModel::selectSquare(const OnboardingSquareItem &item)
{
    // A tap during a crossfade is dropped whole, selection included, so the chosen square and the
    // sound heard do not part.
    if (m_isLoading || m_squarePlayer->isCrossfading())
        return;
    if (item.id >= 1 && item.id <= 4) {
        // Without a sound file for the number nothing new plays, but the square is still chosen.
        if (auto file = audio::OnboardingPlayer::audioFileName(QString::number(item.id)))
            m_squarePlayer->play(*file);
    }
    m_currentSquare = item;
    for (auto &square : m_squares)
        square.isSelected = square.title == item.title;
    publishSquares();
    updateCanContinue();
}

void OnboardingViewModel::selectSquare(int index)
{
    if (index >= 0 && index < m_squares.size())
        selectSquare(m_squares.at(index));
}

void OnboardingViewModel::playSelectedSquare()
{
    for (const auto &square : m_squares) {
        // Comparing the optional with true passes over both false and unset.
        if (square.isSelected == true) {
            if (auto file = audio::OnboardingPlayer::audioFileName(square.title))
                m_squarePlayer->play(*file);
            return;
        }
    }
}

// ---- moving through the pages --------------------------------------------------------------------

void OnboardingViewModel::next()
{
    platform::spawn([this]() -> QCoro::Task<> { co_await saveCurrentPage(); });
}

QCoro::Task<> OnboardingViewModel::saveCurrentPage()
{
    // The screen can delete the model while the request is under way. This pointer turns null
    // then, and it is tested after the await before any member is touched.
    QPointer<OnboardingViewModel> alive(this);
    setIsLoading(true);
    const OnboardingPage page = m_currentPage;
    // The optionals are dereferenced below, so a page without an answer ends here, with no sound
    // and no request. The pad's two numbers exist from construction and need no check.
    if ((page == OnboardingPage::list && !m_currentRow) || (page == OnboardingPage::square && !m_currentSquare)) {
        setIsLoading(false);
        co_return;
    }
    m_actionPlayerManager->play(ActionSound::next);
    // The repository outlives every screen: it is the root's.
    SonvaleRepository &repository = m_repository;
    ServiceResult<SonvaleConfirmationModel> result;
    switch (page) {
    case OnboardingPage::list: {
        // Under "other" the typed text is sent in place of the raw value; loadSavedWizard() turns
        // such text back into the "other" row.
        const QString profession = m_currentRow->rowType == OnboardingWizardRowType::other
                                       ? m_otherField
                                       : onboarding::rawValue(m_currentRow->rowType);
        result = co_await repository.saveProfession(profession);
        break;
    }
    case OnboardingPage::dot: result = co_await repository.saveDetune(m_dValue, m_fValue); break;
    case OnboardingPage::square: result = co_await repository.saveSquare(m_currentSquare->id); break;
    }
    if (!alive)
        co_return;
    setIsLoading(false);
    if (result && result->success == true) {
        advance();
        co_return;
    }
    setErrorMessage(result ? result->message : std::nullopt);
}

void OnboardingViewModel::advance()
{
    const auto &order = pages();
    const qsizetype at = order.indexOf(m_currentPage);
    // Leaving the dot page, at is 1 and 2 < 3 holds, so the square page comes next. Leaving the
    // square page, 3 < 3 fails and the wizard is completed instead.
    if (at + 1 < order.size()) {
        setCurrentPage(order.at(at + 1));
        // Entering the squares swaps the sounds: the guide fades out and the selected square is
        // heard without a tap. back() does the reverse.
        if (m_currentPage == OnboardingPage::square) {
            m_mainPlayer->pauseWithFade();
            playSelectedSquare();
        }
        return;
    }
    if (!m_isCompletedOnboarding) {
        m_isCompletedOnboarding = true;
        Q_EMIT isCompletedOnboardingChanged();
    }
    m_actionPlayerManager->play(ActionSound::success);
    m_squarePlayer->pauseWithFade();
}

void OnboardingViewModel::back()
{
    const auto &order = pages();
    const qsizetype at = order.indexOf(m_currentPage);
    // The first page has index 0 and nothing before it; a page not found would give -1 and is
    // caught as well.
    if (at <= 0)
        return;
    setCurrentPage(order.at(at - 1));
    // Going back, the pad page is reached only from the squares. From the pad to the list the
    // guide simply plays on.
    if (m_currentPage == OnboardingPage::dot) {
        m_squarePlayer->pauseWithFade();
        m_mainPlayer->play(File::onboarding);
    }
}

void OnboardingViewModel::goHome()
{
    const Route home = Route::make(Route::Kind::home);
    if (m_router.contains(Route::Kind::home))
        m_router.popTo(home);
    else
        m_router.setRoot(home);
}

// ---- the screen's actions ------------------------------------------------------------------------

void OnboardingViewModel::appear()
{
    m_mainPlayer->play(File::onboarding);
    // The old value is read and the flag set in one step, so a later appearance stops here and
    // leaves the music alone.
    if (std::exchange(m_appeared, true))
        return;
    if (m_music)
        m_music->pauseAll(1);
}

void OnboardingViewModel::backOrSkipTapped()
{
    if (m_currentPage != OnboardingPage::list) {
        back();
        return;
    }
    if (!m_isSkippedViewPresented) {
        m_isSkippedViewPresented = true;
        Q_EMIT isSkippedViewPresentedChanged();
    }
    m_actionPlayerManager->play(ActionSound::skip);
}

void OnboardingViewModel::returnToWizard()
{
    if (!m_isSkippedViewPresented)
        return;
    m_isSkippedViewPresented = false;
    Q_EMIT isSkippedViewPresentedChanged();
}

void OnboardingViewModel::skipConfirmed()
{
    if (!m_isLoadingInSkippedView) {
        m_isLoadingInSkippedView = true;
        Q_EMIT isLoadingInSkippedViewChanged();
    }
    // The fade may outlast the model, so its callback holds a guarded pointer and not this.
    QPointer<OnboardingViewModel> alive(this);
    const bool fading = m_mainPlayer->pauseWithFade([alive] {
        if (alive)
            alive->requestClose();
    });
    // A guide that is not playing has no fade-out to wait for: the wizard closes all the same.
    if (!fading) {
        platform::runLaterOnMain(this, [this] { requestClose(); });
    }
}

void OnboardingViewModel::finishAfterDelay()
{
    m_finishTimer.startOnce(kFinishDelayMs, [this] { requestClose(); });
}

void OnboardingViewModel::requestClose()
{
    // Done and later may both come, or twice: the wizard closes once.
    if (std::exchange(m_closeRequested, true))
        return;
    Q_EMIT closeRequested();
}

void OnboardingViewModel::closeFromRoute()
{
    // Navigation comes first, so the notification goes out after the route has been changed.
    goHome();
    // The route's screen, and with it this model, may be gone by then.
    platform::runLaterOnMain(QCoreApplication::instance(), [center = &m_notifications] {
        center->post(NotificationName::onboardingClosedByDoItLaterTapped);
    });
}

} // namespace sv
