// The player screen as the program mounts it, over its services signed in at the stand-in, on the
// manual clock: what each state shows, and a picture of each state and popup in the build's
// screenshots folder ("player-*.png", at twice the point size) for a person to look at.
#include "PlayerFixture.h"

#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_AppPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_OnboardingPlugin)

using namespace sv;
using namespace sv::test;

namespace {

class PlayerScreenTest : public PlayerModelTest {
protected:
    bool makesModel() const override { return false; }

    void SetUp() override
    {
        PlayerModelTest::SetUp();
        installServices();
    }

    void TearDown() override
    {
        delete screen;
        screen = nullptr;
        window.reset();
        engine.reset();
        drainEvents();
        PlayerModelTest::TearDown();
    }

    // The screen in a 500 x 800 window, as the route shows it; it starts its configuration run.
    void showScreen(int height = 800)
    {
        engine = std::make_unique<QQmlEngine>();
        window = std::make_unique<QQuickWindow>();
        window->resize(500, height);
        QQmlComponent component(engine.get(), QUrl(QStringLiteral("qrc:/qt-project.org/imports/Sonvale/Player/PlayerScreen.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        screen = qobject_cast<QQuickItem *>(component.create());
        ASSERT_NE(screen, nullptr);
        screen->setParentItem(window->contentItem());
        screen->setSize(QSizeF(500, height));
        window->show();
        model = screen->property("vm").value<PlayerViewModel *>();
        ASSERT_NE(model, nullptr);
    }

    // Signed in with the onboarding answered: playback starts on the first drain tick.
    void startPlaying(int height = 800)
    {
        const QJsonObject wizard{{QStringLiteral("profession"), QStringLiteral("designer")}};
        scriptNextTrack(nextTrackBody(media("tone-440.mp3"), preferences(0.6, 0.4, 0.3, true, wizard)));
        showScreen(height);
        ASSERT_TRUE(waitUntil([&] { return model->isDraining(); }, 20000));
        advance(1000);
        ASSERT_TRUE(model->canShowControls());
        ASSERT_FALSE(music->isPaused());
    }

    void clickAt(QPoint point)
    {
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, point);
        drainEvents();
    }

    // A panel is shown while its loader holds the backdrop.
    bool panelShown(const char *name) const
    {
        QQuickItem *panel = find(name);
        return panel && panel->property("item").value<QObject *>() != nullptr;
    }

    void pressKey(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(window.get(), &press);
        QCoreApplication::sendEvent(window.get(), &release);
        drainEvents();
    }

    QQuickItem *find(const char *name) const { return screen->findChild<QQuickItem *>(QString::fromLatin1(name)); }
    bool shows(const char *name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() && item->opacity() > 0;
    }

    // The tips the row shows now.
    int visibleTips() const
    {
        int shown = 0;
        if (QQuickItem *row = find("tipsRow"); row && row->isVisible())
            for (QQuickItem *tip : row->childItems())
                shown += tip->isVisible() ? 1 : 0;
        return shown;
    }

    PlayerPanels::Phase phase(PlayerPanels::Panel panel) const { return model->panels()->phaseOf(panel); }

    // Saves the picture once it stands still (animations run on real time).
    void shot(const QString &name)
    {
        const QImage picture = stillPicture([this] { return window->grabWindow(); });
        ASSERT_TRUE(saveScreenshot(picture, QStringLiteral("player-") + name));
    }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *screen = nullptr;
    PlayerViewModel *model = nullptr;
};

} // namespace

TEST_F(PlayerScreenTest, LoadsThenPlaysWithTipsThenStops)
{
    // The first track's answer takes a moment, so the waiting state can be seen.
    const QJsonObject wizard{{QStringLiteral("profession"), QStringLiteral("designer")}};
    Standin::Answer answer;
    answer.body = nextTrackBody(media("tone-440.mp3"), preferences(0.6, 0.4, 0.3, true, wizard));
    answer.delayMs = 1500;
    standin->script(QStringLiteral("POST"), QStringLiteral("/sonvale"), answer);
    showScreen();
    // Until the first track's place is known: the spinner and the waiting wave, no place, no bar, no
    // controls.
    const auto loading = [&] {
        return shows("spinner") && shows("waitingWave") && !shows("placeRow") && !shows("bottomBar") &&
               !model->canShowControls();
    };
    EXPECT_TRUE(loading());
    shot(QStringLiteral("loading"));

    ASSERT_TRUE(waitUntil([&] { return model->isDraining(); }, 20000));
    EXPECT_FALSE(shows("spinner"));
    EXPECT_TRUE(shows("placeRow"));
    // The wave fades out as the place fades in.
    EXPECT_TRUE(waitUntil([&] { return !shows("waitingWave"); }));
    advance(1000);
    EXPECT_TRUE(model->canShowControls());
    advance(1000 + PlayerViewModel::kTipsDelayMs);
    EXPECT_EQ(tips.active.size(), 5);
    // Above the bar: the layer pair, the mixer and the timer tips (the location tip sits in the title).
    EXPECT_EQ(visibleTips(), 4);
    shot(QStringLiteral("tips"));
    advance(PlayerViewModel::kTipsShownMs);
    // Dismissed together after their time.
    EXPECT_EQ(visibleTips(), 0);
    shot(QStringLiteral("playing"));

    // Animations stop while the window cannot be seen.
    EXPECT_TRUE(screen->property("animating").toBool());
    window->hide();
    EXPECT_TRUE(waitUntil([&] { return !screen->property("animating").toBool(); }));
    window->show();
    EXPECT_TRUE(waitUntil([&] { return screen->property("animating").toBool(); }));

    model->stop();
    ASSERT_TRUE(waitUntil([&] { step(100); return music->isPaused(); }, 20000));
    EXPECT_EQ(visibleTips(), 0); // seen tips stay away
    shot(QStringLiteral("stopped"));
}

TEST_F(PlayerScreenTest, PanelsAndTheVolumeShowOverThePlayer)
{
    startPlaying();

    // The volume drag's percentage.
    ASSERT_TRUE(model->dragVolume(500, 400, 500));
    EXPECT_TRUE(model->isPressingVolume());
    shot(QStringLiteral("volume"));
    model->endVolumeDrag();

    // The timer panel: the picker, then the countdown in the panel and on the bar.
    model->openTimer();
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Opening);
    EXPECT_TRUE(panelShown("timerPanel"));
    advance(PlayerPanels::kCloseDelayMs); // the backdrop dims itself and reports it
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Open);
    shot(QStringLiteral("timer-picker"));
    model->sleepTimer()->startSleepTimer(300);
    advance(100);
    shot(QStringLiteral("timer-running"));
    model->closeTimer();
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Closing);
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Closed);
    EXPECT_FALSE(panelShown("timerPanel"));
    shot(QStringLiteral("timer-countdown"));
    model->sleepTimer()->cancelSleepTimer();

    // A click on the backdrop closes a panel: undimmed at once, gone after the fade.
    model->openTimer();
    advance(PlayerPanels::kCloseDelayMs);
    ASSERT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Open);
    clickAt(QPoint(20, 20));
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Closing);
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Closed);
    EXPECT_FALSE(panelShown("timerPanel"));

    // The refresh question.
    model->refresh();
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_EQ(phase(PlayerPanels::Refresh), PlayerPanels::Open);
    shot(QStringLiteral("refresh"));
    // Return with a modifier does nothing; plain Return confirms: a new track, and the question goes.
    const auto tracks = standin->requests(QStringLiteral("/sonvale")).size();
    pressKey(Qt::Key_Return, Qt::ControlModifier);
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_EQ(phase(PlayerPanels::Refresh), PlayerPanels::Open);
    pressKey(Qt::Key_Return, Qt::NoModifier);
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_EQ(phase(PlayerPanels::Refresh), PlayerPanels::Closed);
    EXPECT_TRUE(waitUntil([&] { step(100); return standin->requests(QStringLiteral("/sonvale")).size() > tracks; }, 20000));
    ASSERT_TRUE(waitUntil([&] { step(100); return !music->isCrossfading(); }, 30000));

    // A crossfade: the stop button goes, the refresh button spins, the bar dims.
    music->setIsCrossfading(true);
    shot(QStringLiteral("crossfading"));
    music->setIsCrossfading(false);
}

TEST_F(PlayerScreenTest, PopupsOverThePlayer)
{
    startPlaying();

    // The location question, then its refusal.
    LocationConsentModel &location = *model->location();
    model->checkLocation();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return location.showLocationConsent(); }));
    EXPECT_TRUE(shows("locationConsent"));
    shot(QStringLiteral("location-consent"));
    location.answerLocationConsent(false);
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return location.showLocationPermissionRequired(); }));
    EXPECT_FALSE(shows("locationConsent"));
    EXPECT_TRUE(shows("locationPermissionPopup"));
    shot(QStringLiteral("location-permission"));
    location.locationPermissionLater();
    EXPECT_FALSE(shows("locationPermissionPopup"));

    // Allowed, the same place: the information popup.
    defaults.setString(platform::LocationProvider::kAuthorizationKey, QStringLiteral("authorized"));
    config.setLatitude(52.52);
    config.setLongitude(13.405);
    model->checkLocation();
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return location.showMacLocationUsagePopup(); }));
    EXPECT_TRUE(shows("locationInfoPopup"));
    shot(QStringLiteral("location-info"));
    location.dismissLocationInfo();
    EXPECT_FALSE(shows("locationInfoPopup"));

    // The audio-device notice: the shell's view over the whole screen; its button resumes.
    post(NotificationName::systemRefreshSonvale);
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return shows("failureNotice") && find("failurePlayButton"); }));
    shot(QStringLiteral("audio-device"));
    post(NotificationName::systemStopRefreshSonvale);
    drainEvents();
    EXPECT_FALSE(model->canShowFailureScreen());

    // The connection sheet as the root screen shows it over everything.
    QQmlComponent sheet(engine.get());
    sheet.setData("import QtQuick\nimport Sonvale.Player\nItem { anchors.fill: parent; z: 10\n"
                  "Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.4) }\n"
                  "ConnectionIssueView { anchors.centerIn: parent; width: 400 } }",
                  QUrl());
    auto *overlay = qobject_cast<QQuickItem *>(sheet.create());
    ASSERT_NE(overlay, nullptr) << sheet.errorString().toStdString();
    overlay->setParentItem(screen);
    shot(QStringLiteral("connection-issue"));
    delete overlay;
}

TEST_F(PlayerScreenTest, TheSquareWindowKeepsEverythingInside)
{
    startPlaying(500);
    EXPECT_TRUE(screen->property("isSquareWindow").toBool());
    const QRectF bounds(0, 0, 500, 500);
    for (const char *name : {"placeRow", "playerToolbar"}) {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(bounds.contains(item->mapRectToScene(item->boundingRect()))) << name;
    }
    // The place stays clear of the toolbar.
    EXPECT_GE(find("placeRow")->mapRectToScene(find("placeRow")->boundingRect()).top(),
              find("playerToolbar")->mapRectToScene(find("playerToolbar")->boundingRect()).bottom());
    shot(QStringLiteral("square"));
}

// The refresh symbol moves in a crossfade only while no panel covers the middle of the screen.
TEST_F(PlayerScreenTest, TheControlStandsStillUnderAPanel)
{
    startPlaying();
    QQuickItem *refresh = find("refreshButton");
    ASSERT_NE(refresh, nullptr);
    EXPECT_TRUE(refresh->property("running").toBool());
    // A panel opened before the crossfade began stays over it.
    model->openTimer();
    music->setIsCrossfading(true);
    EXPECT_FALSE(refresh->property("running").toBool());
    model->closeTimer();
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_TRUE(refresh->property("running").toBool());
    music->setIsCrossfading(false);
}
