// The wizard's model against the stand-in backend: the saved answers it starts from, the choices, the
// page flow with the exact bodies it saves, failures, the guide sounds following the pages, going
// home, and the ways the wizard closes (skip for later, done), on a hand-moved clock.
#include "ManualClock.h"
#include "TestSupport.h"

#include "appcore/Router.h"
#include "audio/engine/Engine.h"
#include "core/NotificationNames.h"
#include "onboarding/OnboardingViewModel.h"
#include "playback/GuideSoundPlayers.h"
#include "platform/Installed.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/ConfigurationService.h"
#include "services/TokenProvider.h"
#include "services/repository/SonvaleRepository.h"
#include "services/telemetry/CrashlyticsManager.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace sv;
using namespace sv::test;
using File = audio::OnboardingPlayer::AudioFileName;
using Row = OnboardingWizardRowType;

namespace {

// Answers both token calls at once with fixed values, so the repository works as if signed in.
// updates() looks for this id token in each saved request.
class SignedInTokens final : public TokenProvider {
public:
    QCoro::Task<std::optional<QString>> fetchToken() override { co_return QStringLiteral("wizard-id-token"); }
    QCoro::Task<std::optional<std::pair<QString, QString>>> getTokenInfo() override
    {
        co_return std::pair{QStringLiteral("wizard-id-token"), QStringLiteral("wizard-access-token")};
    }
};

// Registers the object's address as the installed T for as long as the guard lives. It owns
// nothing, so the object has to outlive it.
template<typename T>
struct Install {
    explicit Install(T &object) : object(object) { platform::Installed<T>::install(&object); }
    ~Install() { platform::Installed<T>::uninstall(&object); }
    T &object;
};

class OnboardingViewModelTest : public ::testing::Test {
protected:
    // Runs before the first fixture is constructed, which matters because a member initialiser
    // already asks the server for its address through makeRepository().
    static void SetUpTestSuite() { standin = new Standin; }
    static void TearDownTestSuite()
    {
        delete standin;
        standin = nullptr;
    }
    void SetUp() override
    {
        // The tests compare and count whole request lists, so what an earlier test sent to the
        // shared server must not show up here.
        standin->reset();
        // Nothing saved: the wizard's answers absent.
        config.setWizardProfession(std::nullopt);
        config.setWizardSquare(std::nullopt);
        config.setWizardFrequency(std::nullopt);
        config.setWizardDetune(std::nullopt);
    }

    std::unique_ptr<SonvaleRepository> makeRepository()
    {
        SonvaleRepositoryEnvironment environment;
        environment.host = standin->baseUrl() + QLatin1Char('/');
        environment.cacheDirectory = home.path() + QStringLiteral("/media");
        environment.configuration = &config;
        environment.crash = &crash;
        environment.auth = &tokens;
        return std::make_unique<SonvaleRepository>(environment);
    }

    // Presses next and waits for the save to end.
    static void saveAndWait(OnboardingViewModel &model)
    {
        model.next();
        // The loading flag has to be up before the wait, or the wait would end at once on a save
        // that had not begun. A failed ASSERT leaves this helper only, not the calling test.
        ASSERT_TRUE(model.isLoading());
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }, 10000));
        settle();
    }

    // Returns the saves in the order they arrived, checking the header of each. The checks are
    // EXPECTs because an ASSERT cannot stand in a function that returns a value.
    QList<QJsonObject> updates() const
    {
        QList<QJsonObject> bodies;
        for (const auto &request : standin->requests(QStringLiteral("/user/update"))) {
            EXPECT_EQ(request.header(QStringLiteral("authorization")), QStringLiteral("wizard-id-token"));
            bodies.append(request.json());
        }
        return bodies;
    }

    // Wraps the members as the backend receives them: {"square": 2} becomes {"user_update":
    // {"square": 2}}. Malformed text would quietly parse to an empty object.
    static QJsonObject update(const char *json)
    {
        return QJsonObject{{QStringLiteral("user_update"), QJsonDocument::fromJson(json).object()}};
    }

    // An undecided row becomes an invalid QVariant, which differs from false, so comparing lists
    // tells "nothing chosen yet" from "not this one".
    static QList<QVariant> selections(const OnboardingViewModel &model)
    {
        QList<QVariant> values;
        for (const auto &item : model.items())
            values.append(item.isSelected ? QVariant(*item.isSelected) : QVariant());
        return values;
    }

    static inline Standin *standin = nullptr;
    ScopedManualClock clock;
    QTemporaryDir home;
    platform::UserDefaults defaults{home.path() + QStringLiteral("/settings.conf")};
    ConfigurationService config{defaults};
    CrashlyticsManager crash{config};
    SignedInTokens tokens;
    // makeRepository() runs here, during construction, and uses home, config, crash and tokens, so
    // all four have to be declared above this line.
    std::unique_ptr<SonvaleRepository> repositoryObject = makeRepository();
    Router router;
    std::unique_ptr<audio::Engine> engine = audio::Engine::createOffline(48000);
    GuideSoundPlayers guideSounds{*engine};
    // The services the screen's model is made on, as the application installs them for QML.
    ScreenServices services = [this] {
        ScreenServices s;
        s.configuration = &config;
        s.repository = repositoryObject.get();
        s.router = &router;
        s.notifications = &platform::NotificationCenter::defaultCenter();
        s.guideSounds = &guideSounds;
        return s;
    }();
    // The last member, so the services are installed once complete and withdrawn before any of
    // them is destroyed. The models made without arguments in the tests rely on it.
    Install<ScreenServices> installServices{services};
};

} // namespace

// A profession that matches a row selects it, other text selects "other" and fills the field, and
// an empty or absent one selects nothing. Each case writes all four answers before making its
// model, so none carries over.
TEST_F(OnboardingViewModelTest, StartsFromTheSavedAnswers)
{
    struct Case {
        const char *name;
        std::optional<QString> profession;
        std::optional<qint64> square;
        std::optional<float> frequency, detune;
        std::optional<Row> row;
        QString otherField;
        qint64 squareId;
        float fValue, dValue;
    };
    // A saved square of 7 or 0 falls back to 1, whereas a saved frequency or detune of 0 is kept
    // as a real value. Only absent ones take the defaults, 7615 and 5.
    const QList<Case> cases{
        {"nothing saved", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, QString(), 1, 7615, 5},
        {"a known profession", QStringLiteral("designer"), 3, 4150, 50, Row::designer, QString(), 3, 4150, 50},
        {"a typed profession", QStringLiteral("Sound engineer"), 7, 300, 0, Row::other, QStringLiteral("Sound engineer"), 1, 300, 0},
        {"the word other", QStringLiteral("other"), 0, 0, 0, Row::other, QStringLiteral("other"), 1, 0, 0},
        {"an empty profession", QString(), 4, 8000, 100, std::nullopt, QString(), 4, 8000, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        config.setWizardProfession(c.profession);
        config.setWizardSquare(c.square);
        config.setWizardFrequency(c.frequency);
        config.setWizardDetune(c.detune);
        OnboardingViewModel model;
        ASSERT_EQ(model.items().size(), 6);
        EXPECT_EQ(model.currentRow().has_value(), c.row.has_value());
        for (const auto &item : model.items()) {
            // Without a matching or typed profession each row is undecided, not false. With one, a
            // single row is true: for "designer" that is index 1, and the other five are false.
            const std::optional<bool> expected = c.row ? std::optional<bool>(item.rowType == *c.row) : std::nullopt;
            EXPECT_EQ(item.isSelected, expected);
        }
        if (c.row) {
            EXPECT_EQ(model.currentRow()->rowType, *c.row);
        }
        EXPECT_EQ(model.otherField(), c.otherField);
        ASSERT_TRUE(model.currentSquare().has_value());
        EXPECT_EQ(model.currentSquare()->id, c.squareId);
        for (const auto &square : model.squares())
            EXPECT_EQ(square.isSelected, std::optional<bool>(square.id == c.squareId));
        EXPECT_EQ(model.fValue(), c.fValue);
        EXPECT_EQ(model.dValue(), c.dValue);
        // The guide's filter receives the pad's values from the start.
        EXPECT_EQ(model.mainPlayer().frequency(), c.fValue);
        EXPECT_EQ(model.mainPlayer().detune(), c.dValue);
        EXPECT_EQ(model.canContinue(), c.row.has_value());
        EXPECT_EQ(model.currentPage(), OnboardingPage::list);
        // What QML reads: undefined while nothing is chosen.
        EXPECT_EQ(model.listItems()->value(1, "isSelected"), c.row ? QVariant(*c.row == Row::designer) : QVariant());
    }
}

// Picking "other" clears the field, even when it is already picked, and the wizard cannot go on
// until something is typed. Picking another row leaves the text alone.
TEST_F(OnboardingViewModelTest, ChoosingOtherStartsWithAnEmptyField)
{
    OnboardingViewModel model;
    model.selectRow(5); // other
    EXPECT_FALSE(model.canContinue());
    model.setOtherField(QStringLiteral("Pilot"));
    EXPECT_TRUE(model.canContinue());
    model.selectRow(5);
    EXPECT_EQ(model.otherField(), QString());
    model.setOtherField(QStringLiteral("Chef"));
    model.selectRow(0); // coder keeps what was typed
    EXPECT_EQ(model.otherField(), QStringLiteral("Chef"));
    EXPECT_EQ(selections(model), (QList<QVariant>{true, false, false, false, false, false}));
    EXPECT_EQ(model.currentRowSubtitle(), QStringLiteral("Long stretches of deep focus"));
}

// Through the three pages: each answer saved with its exact body, the guide sounds switching, and the
// wizard completed on the last page.
TEST_F(OnboardingViewModelTest, GoesThroughThePagesSavingEachAnswer)
{
    OnboardingViewModel model;
    model.appear();
    EXPECT_EQ(model.mainPlayer().currentAudio(), File::onboarding);

    model.selectRow(5);
    model.setOtherField(QStringLiteral(" ")); // a single space may go on, and is sent as typed
    ASSERT_TRUE(model.canContinue());
    saveAndWait(model);
    EXPECT_EQ(model.currentPage(), OnboardingPage::dot);
    EXPECT_EQ(model.currentRowSubtitle(), QStringLiteral("Something else entirely"));

    // The fractions reach the guide's filter but not the server, whose body below carries 4150 and
    // 50. The values are cut, not rounded: rounding would give 4151 and 51.
    model.setFValue(4150.9f);
    model.setDValue(50.7f);
    EXPECT_NEAR(model.mainPlayer().frequency(), 4150.9f, 1e-3);
    EXPECT_NEAR(model.mainPlayer().detune(), 50.7f, 1e-3);
    saveAndWait(model);
    EXPECT_EQ(model.currentPage(), OnboardingPage::square);
    // The guide fades out and the chosen square (1: nothing was saved) sounds.
    EXPECT_EQ(model.squarePlayer().currentAudio(), File::one);
    // The fade follows the manual clock, so the guide pauses only once time is moved by hand; 1100
    // ms covers all of it.
    clock.clock.advance(1100);
    EXPECT_TRUE(model.mainPlayer().isPaused());

    // selectSquare() takes an index while the squares' ids start at 1, so index 1 is square 2.
    model.selectSquare(1);
    EXPECT_EQ(model.currentSquare()->id, 2);
    EXPECT_EQ(model.squarePlayer().pendingAudio(), File::two);
    // On the last page a successful save has no page to turn to: it marks the wizard completed,
    // leaves the page as it is and fades out the square's sound.
    saveAndWait(model);
    EXPECT_TRUE(model.isCompletedOnboarding());
    EXPECT_EQ(model.currentPage(), OnboardingPage::square);
    clock.clock.advance(1100);
    EXPECT_TRUE(model.squarePlayer().isPaused());

    EXPECT_EQ(updates(), (QList<QJsonObject>{update(R"({"profession": " "})"),
                                             update(R"({"detune": 50, "frequency": 4150})"),
                                             update(R"({"square": 2})")}));
    EXPECT_FALSE(model.hasErrorMessage());
}

TEST_F(OnboardingViewModelTest, AFailedSaveStaysOnThePage)
{
    struct Case {
        const char *name;
        int status;
        QByteArray body;
        std::optional<QString> message;
    };
    // Only the message in a 200 answer is shown; the text sent with the 401 is dropped. An answer
    // without the success flag counts as a refusal.
    for (const Case &c : {Case{"refused with a message", 200, R"({"success": false, "message": "Try again later."})", QStringLiteral("Try again later.")},
                          Case{"refused without a message", 200, R"({"success": false})", std::nullopt},
                          Case{"no success flag", 200, R"({"message": "Half an answer"})", QStringLiteral("Half an answer")},
                          Case{"a server error", 500, "", std::nullopt},
                          Case{"unauthorised", 401, R"({"success": false, "message": "Not you"})", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        OnboardingViewModel model;
        model.selectRow(2);
        // The scripted answer serves one request, which is why the second save below succeeds with
        // nothing more set up.
        standin->script(QStringLiteral("POST"), QStringLiteral("/user/update"), {c.status, c.body});
        saveAndWait(model);
        EXPECT_EQ(model.currentPage(), OnboardingPage::list);
        EXPECT_EQ(model.errorMessage(), c.message);
        model.clearErrorMessage();
        // Next again saves again.
        saveAndWait(model);
        EXPECT_EQ(model.currentPage(), OnboardingPage::dot);
    }
}

TEST_F(OnboardingViewModelTest, BackMovesOnePageAndSwitchesTheGuideSounds)
{
    config.setWizardProfession(QStringLiteral("student"));
    OnboardingViewModel model;
    model.back(); // on the first page nothing happens
    EXPECT_EQ(model.currentPage(), OnboardingPage::list);
    model.appear();
    saveAndWait(model);
    saveAndWait(model);
    ASSERT_EQ(model.currentPage(), OnboardingPage::square);
    // Lets the guide come to a full stop, so the check after back() sees it start again and not
    // merely still fading.
    clock.clock.advance(1100);
    ASSERT_TRUE(model.mainPlayer().isPaused());

    model.back();
    EXPECT_EQ(model.currentPage(), OnboardingPage::dot);
    EXPECT_FALSE(model.mainPlayer().isPaused()); // the guide resumes with its fade-in
    clock.clock.advance(1100);
    EXPECT_TRUE(model.squarePlayer().isPaused());
    model.back();
    EXPECT_EQ(model.currentPage(), OnboardingPage::list);
    EXPECT_FALSE(model.mainPlayer().isPaused());
    // The two saves going forward are the only requests; the three back() calls sent nothing.
    EXPECT_EQ(standin->requests(QStringLiteral("/user/update")).size(), 2);
}

TEST_F(OnboardingViewModelTest, ASquareTappedDuringACrossfadeChangesNothing)
{
    OnboardingViewModel model;
    model.selectSquare(0);
    ASSERT_TRUE(waitUntil([&] { return !model.squarePlayer().isLoading(); }, 10000));
    model.selectSquare(2); // crossfades to "3"
    // The clock is not moved in this test, so the crossfade is still under way when index 3 is
    // tapped. That tap is dropped: square 3 stays current and square 4 stays unselected.
    ASSERT_TRUE(model.squarePlayer().isCrossfading());
    model.selectSquare(3);
    EXPECT_EQ(model.currentSquare()->id, 3);
    EXPECT_EQ(model.squareItems()->value(3, "isSelected"), QVariant(false));
}

// With home in the path, everything above it is popped; without it, the whole path gives way to
// home alone.
TEST_F(OnboardingViewModelTest, GoesHomeByPopOrAsTheRoot)
{
    OnboardingViewModel model;
    router.setPaths({Route::make(Route::Kind::home), Route::make(Route::Kind::account), Route::make(Route::Kind::onboarding)});
    model.goHome();
    settle();
    EXPECT_EQ(router.paths(), QList<Route>{Route::make(Route::Kind::home)});

    router.setPaths({Route::make(Route::Kind::account), Route::make(Route::Kind::onboarding)});
    model.goHome();
    settle();
    EXPECT_EQ(router.paths(), QList<Route>{Route::make(Route::Kind::home)});
}

// The skip question and the final screen close the wizard once; with no guide playing the later
// button closes it all the same.
TEST_F(OnboardingViewModelTest, ClosesOnceAfterLaterOrDone)
{
    {
        OnboardingViewModel model;
        QSignalSpy closes(&model, &OnboardingViewModel::closeRequested);
        model.appear();
        model.backOrSkipTapped();
        EXPECT_TRUE(model.isSkippedViewPresented());
        model.returnToWizard();
        EXPECT_FALSE(model.isSkippedViewPresented());
        model.backOrSkipTapped();
        model.skipConfirmed();
        model.skipConfirmed();
        EXPECT_TRUE(model.isLoadingInSkippedView());
        clock.clock.advance(900);
        EXPECT_EQ(closes.count(), 0); // the guide is still fading out
        // 900 + 1200 = 2100 ms in all, past the end of the fade. The second confirmation made
        // meanwhile adds no second close.
        clock.clock.advance(1200);
        EXPECT_EQ(closes.count(), 1);
        EXPECT_TRUE(model.mainPlayer().isPaused());
    }
    {
        OnboardingViewModel model; // never shown: no guide to fade out
        QSignalSpy closes(&model, &OnboardingViewModel::closeRequested);
        model.skipConfirmed();
        settle();
        EXPECT_EQ(closes.count(), 1);
    }
    {
        OnboardingViewModel model;
        QSignalSpy closes(&model, &OnboardingViewModel::closeRequested);
        model.finishAfterDelay();
        // The delay ends after 250 ms and by 350 ms. The count is still 1 at 1350 ms, so the
        // repeated call asked for no second close.
        model.finishAfterDelay();
        clock.clock.advance(250);
        EXPECT_EQ(closes.count(), 0);
        clock.clock.advance(100);
        EXPECT_EQ(closes.count(), 1);
        clock.clock.advance(1000);
        EXPECT_EQ(closes.count(), 1);
    }
}

TEST_F(OnboardingViewModelTest, ClosingFromTheRouteGoesHomeThenTellsThePlayer)
{
    router.setPaths({Route::make(Route::Kind::home), Route::make(Route::Kind::account), Route::make(Route::Kind::onboarding)});
    // Holds the path as it stood at each notification, so its size tells how often the
    // notification came and its content proves that the route had already gone home.
    QList<QList<Route>> seen;
    QObject observer;
    platform::NotificationCenter::defaultCenter().observe(NotificationName::onboardingClosedByDoItLaterTapped, &observer,
                                                          [&](const QVariantMap &) { seen.append(router.paths()); });
    {
        OnboardingViewModel model;
        model.closeFromRoute();
        EXPECT_TRUE(seen.isEmpty());
    } // the route's screen goes before the notification is out
    settle();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen.first(), QList<Route>{Route::make(Route::Kind::home)});
}
