// The player screen as the program mounts it, over its services signed in at the stand-in, on the
// manual clock: what each state shows, and a picture of each state and popup in the build's
// screenshots folder ("player-*.png", at twice the point size) for a person to look at.
#include "PlayerFixture.h"
#include "platform/SettingKeys.h"

#include "app/shell/AppCommands.h"
#include "designsystem/kit/Localization.h"
#include "services/telemetry/PulseAnalyticsManager.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <tuple>
#include <QKeyEvent>
#include <QTest>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

Q_IMPORT_QML_PLUGIN(Sonvale_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PlayerPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_AppPlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_CorePlugin)
Q_IMPORT_QML_PLUGIN(Sonvale_OnboardingPlugin)

using namespace sv;
using namespace sv::test;

namespace {

// The window's commands as the application runs them, over the test's player: the panel keys post
// the menus' notifications; every command is written down.
class RecordingTarget final : public CommandTarget {
public:
    explicit RecordingTarget(MusicManager &music) : m_music(music) {}
    bool isReady() const override { return m_music.isReady(); }
    bool isCrossfading() const override { return m_music.isCrossfading(); }
    audio::MusicPlayerState mainState() const override { return m_music.mainStateHeard(); }
    void pauseAll(int seconds) override { calls.append(QStringLiteral("pause")); m_music.pauseAll(seconds); }
    void playAll() override { calls.append(QStringLiteral("play")); m_music.playAll(); }
    void refreshAfterFailure() override { calls.append(QStringLiteral("refresh")); }
    void logRefresh() override {}
    float mainVolume() const override { return m_music.mainPlayer().player().volume(); }
    void setMainVolume(float volume) override { calls.append(QStringLiteral("volume")); m_music.mainPlayer().setVolume(volume); }
    void track(const QString &) override {}
    void post(const QString &notification) override
    {
        calls.append(QStringLiteral("post ") + notification);
        platform::NotificationCenter::defaultCenter().post(notification);
    }
    void printLine(const QString &) override {}
    void reopenMainWindow() override {}
    void openHelpCenter() override {}
    void quitNow() override {}
    QStringList calls;

private:
    MusicManager &m_music;
};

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
        delete top;
        top = nullptr;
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
        top = screen;
        screen->setParentItem(window->contentItem());
        screen->setSize(QSizeF(500, height));
        window->show();
        model = screen->property("vm").value<PlayerViewModel *>();
        ASSERT_NE(model, nullptr);
    }

    // The screen as the program's window holds it: with its panels mounted and under the window's
    // keys, which act through the recording commands.
    void showMountedScreen(int height = 800)
    {
        target = std::make_unique<RecordingTarget>(*music);
        commands = std::make_unique<AppCommands>(*target);
        installed.push_back(std::make_shared<platform::InstallGuard<AppCommands>>(*commands));
        installed.push_back(std::make_shared<platform::InstallGuard<audio::LocalAudioPlayerManager>>(beats));
        pulseAnalytics = std::make_unique<PulseAnalyticsManager>(recorded.manager);
        installed.push_back(std::make_shared<platform::InstallGuard<PulseAnalyticsManager>>(*pulseAnalytics));
        // The pulse panel's model is made on these.
        screens.beatsPlayer = &beats;
        screens.pulseAnalytics = pulseAnalytics.get();
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml")); // where the application's module lives
        window = std::make_unique<QQuickWindow>();
        window->resize(500, height);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Sonvale.Player\nimport Sonvale.App\n"
                          "Item {\n"
                          "    PlayerScreen { id: screen; anchors.fill: parent }\n"
                          "    PlayerPanelMount { target: screen }\n"
                          "    WindowShortcuts {}\n"
                          "}\n",
                          QUrl(QStringLiteral("qrc:/mounted.qml")));
        top = qobject_cast<QQuickItem *>(component.create());
        ASSERT_NE(top, nullptr) << component.errorString().toStdString();
        top->setParentItem(window->contentItem());
        top->setSize(QSizeF(500, height));
        screen = top->findChild<QQuickItem *>(QStringLiteral("playerScreen"));
        ASSERT_NE(screen, nullptr);
        window->show();
        window->requestActivate();
        model = screen->property("vm").value<PlayerViewModel *>();
        ASSERT_NE(model, nullptr);
    }

    // Signed in with the onboarding answered: playback starts on the first drain tick.
    void startPlaying(int height = 800, bool mounted = false)
    {
        const QJsonObject wizard{{QStringLiteral("profession"), QStringLiteral("designer")}};
        scriptNextTrack(nextTrackBody(media("tone-440.mp3"), preferences(0.6, 0.4, 0.3, true, wizard)));
        if (mounted)
            showMountedScreen(height);
        else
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

    // The item that holds the keyboard focus now, and whether `item` lies within `outer`.
    QQuickItem *focused() const { return window->activeFocusItem(); }
    static bool within(const QQuickItem *item, const QQuickItem *outer)
    {
        for (; item; item = item->parentItem())
            if (item == outer)
                return true;
        return false;
    }
    // The panel's content while its loader holds it.
    QQuickItem *panelItem(const char *name) const
    {
        QQuickItem *panel = find(name);
        return panel ? panel->property("item").value<QQuickItem *>() : nullptr;
    }
    // Whether a focus ring edged for the sky is drawn on `item`.
    static bool ringShows(const QQuickItem *item)
    {
        for (QQuickItem *child : item->findChildren<QQuickItem *>())
            if (child->property("contrast").toBool() && child->isVisible())
                return true;
        return false;
    }
    qsizetype pushes() const { return standin->requests(QStringLiteral("/user/update")).size(); }

    std::unique_ptr<RecordingTarget> target;
    std::unique_ptr<AppCommands> commands;
    std::unique_ptr<PulseAnalyticsManager> pulseAnalytics;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *top = nullptr;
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
    defaults.setString(sv::settings::user::locationAuthorization.key(), QStringLiteral("authorized"));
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

TEST_F(PlayerScreenTest, LongTextsFromTheBackendStayInsideTheWindow)
{
    // A place of wide letters and a weather condition of 100,000 characters, right-to-left mixed with
    // left-to-right: each is cut where it comes in and elided where it is drawn.
    const QString mixed = QStringLiteral("\u05E9\u05DC\u05D5\u05DD rain \u202B\u0645\u0637\u0631\u202C 12 ");
    QString condition;
    while (condition.size() < 100000)
        condition += mixed;
    const QJsonObject wizard{{QStringLiteral("profession"), QStringLiteral("designer")}};
    QJsonObject body =
        QJsonDocument::fromJson(nextTrackBody(media("tone-440.mp3"), preferences(0.6, 0.4, 0.3, true, wizard))).object();
    QJsonObject weather = body.value(QStringLiteral("weather")).toObject();
    weather.insert(QStringLiteral("region"), QString(100, QLatin1Char('W')));
    weather.insert(QStringLiteral("condition"),
                   QJsonObject{{QStringLiteral("text"), condition}, {QStringLiteral("icon"), QStringLiteral("//cdn.example.org/1.png")}});
    body.insert(QStringLiteral("weather"), weather);
    scriptNextTrack(QJsonDocument(body).toJson());
    showScreen();
    ASSERT_TRUE(waitUntil([&] { return model->isDraining(); }, 20000));
    advance(1000);

    const QRectF inside(20, 0, 460, 800); // within the screen's side margins
    for (const char *name : {"placeRow", "temperature"}) {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_TRUE(inside.contains(item->mapRectToScene(item->boundingRect()))) << name;
    }
    EXPECT_TRUE(find("placeText")->property("truncated").toBool());
    EXPECT_TRUE(find("temperature")->property("truncated").toBool());
    shot(QStringLiteral("long-texts"));
}

// Tab walks every control of the player in the order they are seen, from the toolbar down to the
// bar, and round again; each focused control wears the ring edged for the sky, at noon and at night
// (pictures of both skies).
class PlayerScreenSkyTest : public PlayerScreenTest, public ::testing::WithParamInterface<int> {};

TEST_P(PlayerScreenSkyTest, TabReachesEveryControlInTheOrderSeenWithARing)
{
    const int hour = GetParam();
    const QString sky = hour >= 6 && hour < 18 ? QStringLiteral("day") : QStringLiteral("night");
    clock.clock.setWallClock(QDateTime(QDate::currentDate(), QTime(hour, 0)));
    startPlaying(800, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    advance(1000 + PlayerViewModel::kTipsDelayMs + PlayerViewModel::kTipsShownMs); // the tips come and go

    const QStringList order{QStringLiteral("feedbackLink"), QStringLiteral("sideMenuButton"),
                            QStringLiteral("locationButton"), QStringLiteral("temperatureButton"),
                            QStringLiteral("stopButton"), QStringLiteral("refreshButton"),
                            QStringLiteral("pulseButton"), QStringLiteral("layersButton"),
                            QStringLiteral("mixerButton"), QStringLiteral("timerButton")};
    QStringList reached;
    for (int i = 0; i < order.size() + 1; ++i) {
        QTest::keyClick(window.get(), Qt::Key_Tab);
        drainEvents();
        QQuickItem *item = focused();
        ASSERT_NE(item, nullptr);
        reached.append(item->objectName());
        EXPECT_TRUE(ringShows(item)) << item->objectName().toStdString();
        if (i < order.size() && QStringList{QStringLiteral("sideMenuButton"), QStringLiteral("locationButton"),
                                            QStringLiteral("stopButton"), QStringLiteral("refreshButton"),
                                            QStringLiteral("layersButton")}.contains(item->objectName()))
            shot(QStringLiteral("focus-") + sky + u'-' + item->objectName());
    }
    EXPECT_EQ(reached, order + QStringList{order.first()});
    // Shift+Tab goes back the same way.
    QTest::keyClick(window.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    drainEvents();
    EXPECT_EQ(focused()->objectName(), order.last());
    // Space presses the focused control, not play/stop.
    QTest::keyClick(window.get(), Qt::Key_Space);
    drainEvents();
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Opening);
    EXPECT_FALSE(target->calls.contains(QStringLiteral("pause")));
    // Once the panel is gone, the keyboard is back on the button that opened it.
    advance(PlayerPanels::kCloseDelayMs);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    advance(PlayerPanels::kCloseDelayMs);
    ASSERT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Closed);
    EXPECT_TRUE(waitUntil([&] { drainEvents(); return focused() && focused()->objectName() == order.last(); }));
}

INSTANTIATE_TEST_SUITE_P(Skies, PlayerScreenSkyTest, ::testing::Values(12, 23));

// Over the player in its window: the panel's own key and Escape close what is on top, one panel is up
// at a time, what a panel covers leaves the focus chain, and no other key of the window reaches
// through it. The layer panel sends the settings however it goes. Pictures of each panel.
TEST_F(PlayerScreenTest, KeysCloseWhatIsOnTopAndNothingReachesThroughAPanel)
{
    startPlaying(800, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    advance(1000 + PlayerViewModel::kTipsDelayMs + PlayerViewModel::kTipsShownMs);
    const auto key = [&](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.get(), Qt::Key(k), modifiers);
        drainEvents();
    };
    const auto settle = [&] { advance(PlayerPanels::kCloseDelayMs); };

    // L opens the layer panel: the keyboard goes into it.
    key(Qt::Key_L);
    ASSERT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Opening);
    settle();
    ASSERT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Open);
    QQuickItem *layerPanel = find("layersPanel");
    ASSERT_TRUE(within(focused(), layerPanel));
    shot(QStringLiteral("panel-layers"));
    // Tab stays among the panel's controls.
    for (int i = 0; i < 30; ++i) {
        key(Qt::Key_Tab);
        ASSERT_TRUE(within(focused(), layerPanel)) << i << ' ' << (focused() ? focused()->objectName().toStdString() : "");
    }
    // The window's other keys do not reach through: no play/stop, no volume, no other panel.
    // On a control that Space leaves as it is (three columns are shown) and that takes no arrows.
    find("threeColumns")->forceActiveFocus(Qt::TabFocusReason);
    target->calls.clear();
    for (const int k : {Qt::Key_Space, Qt::Key_Up, Qt::Key_Down, Qt::Key_M, Qt::Key_T})
        key(k);
    EXPECT_EQ(target->calls, QStringList{}) << target->calls.join(u',').toStdString();
    EXPECT_EQ(model->panels()->panel(), PlayerPanels::Layers);
    EXPECT_FALSE(music->isPaused());
    // L closes it again, with the settings push of its close button.
    const auto before = pushes();
    key(Qt::Key_L);
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Closing);
    EXPECT_TRUE(waitUntil([&] { drainEvents(); return pushes() == before + 1; }));
    settle();
    // Escape closes it too, and pushes too.
    key(Qt::Key_L);
    settle();
    key(Qt::Key_Escape);
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Closing);
    EXPECT_TRUE(waitUntil([&] { drainEvents(); return pushes() == before + 2; }));
    settle();
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Closed);

    // M and T toggle their panels; Escape closes each.
    for (const auto &[k, panel, name] : {std::tuple{Qt::Key_M, PlayerPanels::Mixer, "mixer"},
                                         std::tuple{Qt::Key_T, PlayerPanels::Timer, "timer"}}) {
        SCOPED_TRACE(name);
        key(k);
        settle();
        ASSERT_EQ(phase(panel), PlayerPanels::Open);
        shot(QStringLiteral("panel-") + QLatin1String(name));
        key(k);
        settle();
        EXPECT_EQ(phase(panel), PlayerPanels::Closed);
        key(k);
        settle();
        key(Qt::Key_Escape);
        settle();
        EXPECT_EQ(phase(panel), PlayerPanels::Closed);
    }

    // The pulse panel stands on a surface of its own; T over it opens nothing; Escape closes it.
    model->openPulse();
    settle();
    ASSERT_EQ(phase(PlayerPanels::Pulse), PlayerPanels::Open);
    EXPECT_TRUE(within(focused(), find("pulsePanel")));
    QQuickItem *surface = find("pulsePanel")->findChild<QQuickItem *>(QStringLiteral("panelSurface"));
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->isVisible());
    shot(QStringLiteral("panel-pulse"));
    key(Qt::Key_T);
    EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Closed);
    key(Qt::Key_Escape);
    EXPECT_EQ(phase(PlayerPanels::Pulse), PlayerPanels::Closing);
    settle();

    // The refresh question: Escape answers it as its cancel button does.
    const auto tracks = standin->requests(QStringLiteral("/sonvale")).size();
    model->refresh();
    settle();
    ASSERT_EQ(phase(PlayerPanels::Refresh), PlayerPanels::Open);
    key(Qt::Key_Escape);
    EXPECT_EQ(phase(PlayerPanels::Refresh), PlayerPanels::Closing);
    settle();
    EXPECT_EQ(standin->requests(QStringLiteral("/sonvale")).size(), tracks);

    // With every panel gone the window's keys act again.
    target->calls.clear();
    key(Qt::Key_Up);
    EXPECT_EQ(target->calls, QStringList{QStringLiteral("volume")});
}

// In the timer panel Tab stops on the hours and the minutes of the picker, each with its ring, before
// the buttons; Up and Down step the focused one and do not reach the window's volume.
TEST_F(PlayerScreenTest, TabReachesThePickersHoursAndMinutesAndArrowsStepThem)
{
    startPlaying(800, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    advance(1000 + PlayerViewModel::kTipsDelayMs + PlayerViewModel::kTipsShownMs);
    const auto key = [&](int k) {
        QTest::keyClick(window.get(), Qt::Key(k));
        drainEvents();
    };
    const auto ringOn = [](const QQuickItem *item) {
        for (QQuickItem *child : item->findChildren<QQuickItem *>())
            if (child->property("cornerRadius").isValid() && child->property("contrast").isValid() && child->isVisible())
                return true;
        return false;
    };
    key(Qt::Key_T);
    advance(PlayerPanels::kCloseDelayMs);
    ASSERT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Open);

    const QStringList order{QStringLiteral("timerClose"), QStringLiteral("hoursWheel"), QStringLiteral("minutesWheel"),
                            QStringLiteral("timerCancel"), QStringLiteral("timerStart")};
    QStringList reached;
    for (int i = 0; i < order.size() + 1; ++i) {
        key(Qt::Key_Tab);
        ASSERT_NE(focused(), nullptr);
        reached.append(focused()->objectName());
        EXPECT_TRUE(ringOn(focused())) << focused()->objectName().toStdString();
        if (focused()->objectName() == QStringLiteral("hoursWheel"))
            shot(QStringLiteral("timer-hours-focused"));
    }
    EXPECT_EQ(reached, order + QStringList{order.first()});

    QQuickItem *time = find("timeText");
    ASSERT_NE(time, nullptr);
    const float volume = target->mainVolume();
    target->calls.clear();
    // From 00:05: each row is the focused column, the key and the time it then shows.
    const struct {
        const char *wheel;
        int key;
        const char *shown;
    } steps[] = {{"hoursWheel", Qt::Key_Up, "01:05"},   {"hoursWheel", Qt::Key_Down, "00:05"},
                 {"hoursWheel", Qt::Key_Down, "23:05"}, {"minutesWheel", Qt::Key_Down, "23:00"},
                 {"minutesWheel", Qt::Key_Down, "23:55"}, {"minutesWheel", Qt::Key_Up, "23:00"}};
    for (const auto &step : steps) {
        QQuickItem *wheel = find(step.wheel);
        ASSERT_NE(wheel, nullptr) << step.wheel;
        wheel->forceActiveFocus(Qt::TabFocusReason);
        key(step.key);
        EXPECT_EQ(time->property("text").toString(), QLatin1String(step.shown)) << step.wheel << ' ' << step.key;
    }
    EXPECT_EQ(target->calls, QStringList{}) << target->calls.join(u',').toStdString();
    EXPECT_EQ(target->mainVolume(), volume);
    // Start takes what the keys chose.
    find("timerStart")->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    EXPECT_TRUE(model->sleepTimer()->isTicking());
    model->sleepTimer()->cancelSleepTimer();
}

// The location popups and the audio-device notice hold the keyboard as the panels do: the focus goes
// into them, Tab stays inside, the window's keys do not reach the player behind, and Escape answers
// as the popup's dismissing button does (the notice's one button resumes the sound; Escape leaves it).
TEST_F(PlayerScreenTest, PopupsOverThePlayerHoldTheKeyboard)
{
    startPlaying(800, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    advance(1000 + PlayerViewModel::kTipsDelayMs + PlayerViewModel::kTipsShownMs);
    LocationConsentModel &location = *model->location();
    const auto key = [&](int k) {
        QTest::keyClick(window.get(), Qt::Key(k));
        drainEvents();
    };
    const struct {
        const char *name;
        std::function<void()> bringUp;
        std::function<bool()> afterEscape; // the state the popup's dismissing button leaves
    } popups[] = {
        {"locationConsent", [&] { model->checkLocation(); },
         [&] {
             return !location.showLocationConsent()
                 && defaults.string(sv::settings::user::locationAuthorization.key()) == QStringLiteral("denied");
         }},
        {"locationPermissionPopup", [&] { model->checkLocation(); },
         [&] { return !location.showLocationPermissionRequired(); }},
        {"locationInfoPopup",
         [&] {
             defaults.setString(sv::settings::user::locationAuthorization.key(), QStringLiteral("authorized"));
             config.setLatitude(52.52);
             config.setLongitude(13.405);
             model->checkLocation();
         },
         [&] { return !location.showMacLocationUsagePopup(); }},
        {"failureNotice", [&] { post(NotificationName::systemRefreshSonvale); },
         [&] { return model->canShowFailureScreen(); }},
    };
    for (const auto &popup : popups) {
        SCOPED_TRACE(popup.name);
        popup.bringUp();
        // The notice's loader sits in its layer; the location popups are their own layers.
        const auto layerOf = [&]() -> QQuickItem * {
            QQuickItem *item = find(popup.name);
            if (item && qstrcmp(popup.name, "failureNotice") == 0)
                return item->parentItem();
            return item;
        };
        ASSERT_TRUE(waitUntil([&] {
            drainEvents();
            QQuickItem *layer = layerOf();
            return layer && layer->isVisible() && within(focused(), layer);
        }));
        QQuickItem *layer = layerOf();
        for (int i = 0; i < 6; ++i) {
            key(Qt::Key_Tab);
            ASSERT_TRUE(within(focused(), layer) && focused() != layer)
                << i << ' ' << (focused() ? focused()->objectName().toStdString() : "");
        }
        // The window's keys do not reach the player (Space is the focused button's own).
        target->calls.clear();
        for (const int k : {Qt::Key_Up, Qt::Key_Down, Qt::Key_T})
            key(k);
        ASSERT_TRUE(within(focused(), layer));
        EXPECT_EQ(target->calls, QStringList{}) << target->calls.join(u',').toStdString();
        EXPECT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Closed);
        key(Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { advance(100); return popup.afterEscape(); }));
    }
    post(NotificationName::systemStopRefreshSonvale);
    drainEvents();
    // With the popups gone the window's keys act again.
    target->calls.clear();
    key(Qt::Key_Up);
    EXPECT_EQ(target->calls, QStringList{QStringLiteral("volume")});
}

// Inside the layer panel: the change-layer question says what its confirm does, Escape cancels it and
// Return confirms it; the detail page goes back on Escape, keeps a very long name on one line ending
// in an ellipsis, and scrolls so the tags under a very long description can be reached by keys.
TEST_F(PlayerScreenTest, TheLayerPanelsQuestionAndDetailPageAnswerTheKeys)
{
    // The string tables with a name and a description far longer than any person writes.
    QTemporaryDir strings;
    QFile base(Localization::defaultDirectory() + QStringLiteral("/en.json"));
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    QJsonObject table = QJsonDocument::fromJson(base.readAll()).object();
    table.insert(QStringLiteral("layers:track:name:102"), QString(10000, u'W'));
    table.insert(QStringLiteral("layers:track:description:102"),
                 QStringLiteral("A long description of a sound that goes on. ").repeated(200));
    QFile copy(strings.filePath(QStringLiteral("en.json")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QJsonDocument(table).toJson());
    copy.close();
    Localization localization(strings.path());
    localization.setLanguage(QStringLiteral("en"));
    platform::InstallGuard<Localization> useStrings(localization);

    startPlaying(800, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    advance(1000 + PlayerViewModel::kTipsDelayMs + PlayerViewModel::kTipsShownMs);
    const auto key = [&](int k) {
        QTest::keyClick(window.get(), Qt::Key(k));
        drainEvents();
    };
    model->openLayers();
    advance(PlayerPanels::kCloseDelayMs);
    QQuickItem *panel = panelItem("layersPanel");
    ASSERT_NE(panel, nullptr);
    QQuickItem *view = panel->findChild<QQuickItem *>(QStringLiteral("layerPanel"));
    ASSERT_NE(view, nullptr);
    QObject *layerModel = view->property("vm").value<QObject *>();
    ASSERT_NE(layerModel, nullptr);

    // Two layers, then a click on a third tile asks first.
    QMetaObject::invokeMethod(layerModel, "addTapped", Q_ARG(qint64, 102));
    ASSERT_TRUE(waitUntil([&] { step(100); return selectedIds().size() == 2; }, 30000));
    const QList<qint64> two = selectedIds();
    QMetaObject::invokeMethod(layerModel, "tileTapped", Q_ARG(qint64, 103));
    drainEvents();
    ASSERT_TRUE(layerModel->property("showChangeLayerPopup").toBool());
    QQuickItem *question = view->findChild<QQuickItem *>(QStringLiteral("changeLayerPopup"));
    ASSERT_NE(question, nullptr);
    QQuickItem *message = question->findChild<QQuickItem *>(QStringLiteral("message"));
    ASSERT_NE(message, nullptr);
    // Its words say that confirming leaves the clicked layer playing alone.
    EXPECT_EQ(message->property("text").toString(),
              QStringLiteral("Play this layer on its own? It replaces all the layers playing now."));
    advance(PlayerPanels::kCloseDelayMs);
    shot(QStringLiteral("change-layer"));
    key(Qt::Key_Escape);
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_FALSE(layerModel->property("showChangeLayerPopup").toBool());
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Open); // only the question went
    EXPECT_EQ(selectedIds(), two);
    QMetaObject::invokeMethod(layerModel, "tileTapped", Q_ARG(qint64, 103));
    drainEvents();
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { step(100); return selectedIds() == QList<qint64>{103}; }, 30000));
    advance(PlayerPanels::kCloseDelayMs);
    EXPECT_FALSE(layerModel->property("showChangeLayerPopup").toBool());

    // The add control over a tile under the pointer.
    QQuickItem *tile = nullptr;
    std::function<void(QQuickItem *)> look = [&](QQuickItem *item) {
        if (!tile && item->objectName().startsWith(QLatin1String("tile")) && item->property("canAdd").toBool())
            tile = item;
        for (QQuickItem *child : item->childItems())
            look(child);
    };
    look(view);
    ASSERT_NE(tile, nullptr);
    QTest::mouseMove(window.get(), tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint());
    drainEvents();
    shot(QStringLiteral("layers-hover"));

    // The detail page of a layer with texts of the usual length, then of the one with the long texts.
    QMetaObject::invokeMethod(layerModel, "detailTapped", Q_ARG(qint64, 103));
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return layerModel->property("detailLayerId").toInt() == 103; }));
    advance(PlayerPanels::kCloseDelayMs);
    shot(QStringLiteral("layer-detail"));
    key(Qt::Key_Escape);
    advance(PlayerPanels::kCloseDelayMs);
    ASSERT_EQ(layerModel->property("detailLayerId").toInt(), 0);
    QMetaObject::invokeMethod(layerModel, "detailTapped", Q_ARG(qint64, 102));
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return layerModel->property("detailLayerId").toInt() == 102; }));
    advance(PlayerPanels::kCloseDelayMs);
    QQuickItem *page = view->findChild<QQuickItem *>(QStringLiteral("layerDetail"));
    ASSERT_NE(page, nullptr);
    QQuickItem *name = page->findChild<QQuickItem *>(QStringLiteral("detailName"));
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->property("truncated").toBool());
    EXPECT_LE(name->mapRectToItem(page, name->boundingRect()).right(), page->width() - 20);
    EXPECT_LE(name->height(), 30);
    shot(QStringLiteral("layer-detail-long"));
    QQuickItem *scroller = page->findChild<QQuickItem *>(QStringLiteral("detailScroller"));
    ASSERT_NE(scroller, nullptr);
    QQuickItem *tags = page->findChild<QQuickItem *>(QStringLiteral("detailTags"));
    ASSERT_NE(tags, nullptr);
    const auto tagsInView = [&] {
        const QRectF shown = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
        return shown.contains(tags->mapRectToScene(tags->boundingRect()));
    };
    EXPECT_FALSE(tagsInView());
    for (int i = 0; i < 40 && !tagsInView(); ++i)
        key(Qt::Key_PageDown);
    EXPECT_TRUE(tagsInView());
    shot(QStringLiteral("layer-detail-long-end"));
    // Escape goes back to the grid, and the next closes the panel.
    key(Qt::Key_Escape);
    EXPECT_EQ(layerModel->property("detailLayerId").toInt(), 0);
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Open);
    key(Qt::Key_Escape);
    EXPECT_EQ(phase(PlayerPanels::Layers), PlayerPanels::Closing);
    advance(PlayerPanels::kCloseDelayMs);
}

// In the square window the detail page is 470 x 470: the picture gives way, and the tags are still
// reached by scrolling.
TEST_F(PlayerScreenTest, TheLayerDetailPageScrollsInTheSquareWindow)
{
    startPlaying(500, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    model->openLayers();
    advance(PlayerPanels::kCloseDelayMs);
    QQuickItem *panel = panelItem("layersPanel");
    ASSERT_NE(panel, nullptr);
    QQuickItem *view = panel->findChild<QQuickItem *>(QStringLiteral("layerPanel"));
    ASSERT_NE(view, nullptr);
    QObject *layerModel = view->property("vm").value<QObject *>();
    QMetaObject::invokeMethod(layerModel, "detailTapped", Q_ARG(qint64, 101));
    ASSERT_TRUE(waitUntil([&] { drainEvents(); return layerModel->property("detailLayerId").toInt() == 101; }));
    advance(PlayerPanels::kCloseDelayMs);
    QQuickItem *page = view->findChild<QQuickItem *>(QStringLiteral("layerDetail"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->size(), QSizeF(470, 470));
    shot(QStringLiteral("layer-detail-square"));
    QQuickItem *scroller = page->findChild<QQuickItem *>(QStringLiteral("detailScroller"));
    QQuickItem *tags = page->findChild<QQuickItem *>(QStringLiteral("detailTags"));
    ASSERT_TRUE(scroller && tags);
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(window.get(), Qt::Key_PageDown);
        drainEvents();
    }
    const QRectF shown = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
    EXPECT_TRUE(shown.contains(tags->mapRectToScene(tags->boundingRect())));
    shot(QStringLiteral("layer-detail-square-end"));
}

// The timer panel reports each time it comes into view and each time it leaves, whichever way it is
// closed (its close control, a click beside it); the countdown it started runs on once it has gone.
TEST_F(PlayerScreenTest, TheTimerPanelReportsEachOpeningAndClosing)
{
    // The screen's model sends through the application's engines: here the recording one.
    AnalyticEngines engines;
    engines.product->setClient(recorded.client);
    engines.product->initialize(QStringLiteral("0123456789abcdef0123456789abcdef"));
    platform::InstallGuard<AnalyticEngines> installedEngines(engines);
    // A closed panel is destroyed once the event loop gets round to it.
    auto panelGone = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drainEvents();
        return !panelShown("timerPanel");
    };
    startPlaying();
    EXPECT_EQ(count("timer_opened"), 0);
    model->openTimer();
    drainEvents();
    ASSERT_TRUE(panelShown("timerPanel"));
    EXPECT_EQ(count("timer_opened"), 1);
    EXPECT_EQ(count("timer_closed"), 0);
    advance(PlayerPanels::kCloseDelayMs);
    model->sleepTimer()->startSleepTimer(300);
    model->closeTimer();
    advance(PlayerPanels::kCloseDelayMs);
    ASSERT_TRUE(panelGone());
    EXPECT_EQ(count("timer_closed"), 1);
    EXPECT_TRUE(model->sleepTimer()->isTicking()) << "closing the panel ended the countdown";

    model->openTimer();
    advance(PlayerPanels::kCloseDelayMs);
    ASSERT_EQ(phase(PlayerPanels::Timer), PlayerPanels::Open);
    clickAt(QPoint(20, 20));
    advance(PlayerPanels::kCloseDelayMs);
    ASSERT_TRUE(panelGone());
    EXPECT_EQ(count("timer_opened"), 2);
    EXPECT_EQ(count("timer_closed"), 2);
    model->sleepTimer()->cancelSleepTimer();
}

// The mixer names each selected layer by its track name, lower-cased ("warm pad" for the layer
// stored as "Warm Pad").
TEST_F(PlayerScreenTest, TheMixerNamesEachLayerByItsTrackName)
{
    startPlaying();
    QQmlComponent mixer(engine.get());
    mixer.setData("import QtQuick\nimport Sonvale.Panels\nPlayerMixerView {}", QUrl());
    ASSERT_TRUE(mixer.isReady()) << mixer.errorString().toStdString();
    screen->setProperty("mixerPanel", QVariant::fromValue(&mixer));
    layers->selectSingleLayer(101, QStringLiteral("file:///101_1200.jpg"));
    drainEvents();
    model->openMixer();
    advance(PlayerPanels::kCloseDelayMs);
    ASSERT_TRUE(panelShown("mixerPanel"));
    // The rows are a repeater's, found in the visual tree.
    std::function<QQuickItem *(QQuickItem *, const QString &)> visual = [&](QQuickItem *item, const QString &named) {
        if (item->objectName() == named)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = visual(child, named))
                return found;
        return static_cast<QQuickItem *>(nullptr);
    };
    QQuickItem *row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        drainEvents();
        row = visual(screen, QStringLiteral("mixerRow101"));
        return row != nullptr;
    }));
    QQuickItem *name = visual(row, QStringLiteral("trackName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("warm pad"));
    shot(QStringLiteral("mixer-layer"));
    model->closeMixer();
    advance(PlayerPanels::kCloseDelayMs);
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
