/*
 * Backs the layer panel and the detail page of a single layer. The selection, categories and
 * favourites live in the layer manager and the volumes in the settings and the layer players; the
 * panel's connections rebuild the selected rows and the grid when these change. Taps go the other
 * way, into the layer manager, partly through coroutines, and their effect comes back by its
 * signals. With several layers selected, a tapped tile waits in m_selectedLayer until the
 * change-layer question is answered. appear() and disappear() bracket a visit, and the latter
 * stores the selection.
 */
#include "panels/PlayerLayerViewModel.h"

#include "appcore/ScreenServices.h"

#include "platform/Installed.h"

#include "platform/MainThread.h"
#include "playback/LayerManager.h"
#include "playback/MusicManager.h"
#include "playback/UserSettings.h"
#include "services/ConfigurationService.h"

namespace sv {

namespace {

// The default format has six significant digits, which hides the float's widening: 0.3f prints as
// 0.3 and not as 0.300000012.
QString volumeText(float v) { return QString::number(double(v)); }

// Layer 7 with the suffix " tapped" prints "👻 7 tapped", so each suffix brings its own leading
// space.
void trace(qint64 layerId, const QString &suffix)
{
    panelTrace(QStringLiteral("👻 ") + QString::number(layerId) + suffix);
}

} // namespace

// ---- the layer panel ------------------------------------------------------------------------------

PlayerLayerViewModel::PlayerLayerViewModel(QObject *parent)
    : PlayerLayerViewModel(ScreenServices::installed(), parent)
{
}

PlayerLayerViewModel::PlayerLayerViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      PanelServiceMembers(services),
      m_selectedRows(new TypedRowListModel<LayerVolumeRow>(this)),
      m_tiles(new TypedRowListModel<LayerTileRow>(this))
{
    panelTrace(QStringLiteral("PlayerLayerView init"));
    connect(&m_settings, &UserSettings::colomnCountChanged, this, &PlayerLayerViewModel::colomnAmountChanged);
    connect(&m_layer, &LayerManager::selectedCategoryChanged, this, &PlayerLayerViewModel::selectedCategoryChanged);
    connect(&m_layer, &LayerManager::layersOfSelectedCategoryChanged, this, &PlayerLayerViewModel::publishTiles);
    connect(&m_layer, &LayerManager::favoriteLayersChanged, this, &PlayerLayerViewModel::publishTiles);
    // A new selection touches both lists: the slider rows, and the grid's rings with its add and
    // remove buttons.
    connect(&m_layer, &LayerManager::selectedLayerModelsChanged, this, [this] {
        publishSelectedRows();
        publishTiles();
        Q_EMIT selectionChanged();
    });
    // busy() reads this same set, so its change is announced here, while the tiles show which
    // layer is being fetched.
    connect(&m_layer, &LayerManager::layerIdsInProgressCacheChanged, this, [this] {
        // The fetch the listener asked for has begun: the badge stops pulsing.
        if (m_blinkingId != 0 && m_layer.layerIdsInProgressCache().contains(m_blinkingId))
            m_blinkingId = 0;
        publishTiles();
        Q_EMIT busyChanged();
    });
    // A player that has come or gone can change which volume a slider should show.
    connect(&m_player.layerPlayer(), &LayerPlayerManager::playersChanged, this, [this] {
        QStringList ids;
        for (const auto &player : m_player.layerPlayer().players())
            ids.append(QString::number(player->layerId()));
        panelTrace(QStringLiteral("👻 layer player changed: [") + ids.join(QStringLiteral(", ")) + QLatin1Char(']'));
        handleLayerVolumes();
    });
    connect(&m_settings, &UserSettings::layerVolumesChanged, this, &PlayerLayerViewModel::handleLayerVolumes);
    // The connections report only later changes, so the current state is published once by hand.
    // The volumes follow with handleLayerVolumes(), which first runs from appear() or from one of
    // the signals above.
    publishSelectedRows();
    publishTiles();
}

PlayerLayerViewModel::~PlayerLayerViewModel()
{
    // Hidden without a word to the panel (the menu's shortcut, the screen going away): the selection
    // is stored all the same.
    if (m_appeared)
        disappear();
}

void PlayerLayerViewModel::track(const AnalyticEvent &event) const { m_analytics.send(event); }

void PlayerLayerViewModel::saveSelection() const { m_settings.storeSelectedLayers(); }

int PlayerLayerViewModel::colomnAmount() const { return m_settings.colomnCount(); }

void PlayerLayerViewModel::setColomnAmount(int value) { m_settings.setColomnCount(value); }

QString PlayerLayerViewModel::selectedCategoryId() const { return m_layer.selectedCategoryId(); }

QColor PlayerLayerViewModel::selectedCategoryColor() const
{
    const auto &category = m_layer.selectedCategory();
    // An invalid QColor stands for no selected category.
    return category ? category->color : QColor();
}

RowListModel *PlayerLayerViewModel::categories() const { return m_layer.categoryModel(); }

int PlayerLayerViewModel::selectedCount() const { return int(m_layer.selectedLayerModels().size()); }

// True while a fetch of any layer is running, not just of the one tapped; most tile handlers
// refuse taps meanwhile.
bool PlayerLayerViewModel::busy() const { return !m_layer.layerIdsInProgressCache().isEmpty(); }

// ---- appearance -----------------------------------------------------------------------------------

void PlayerLayerViewModel::appear()
{
    // A second call without disappear() in between would log the opening twice.
    if (m_appeared)
        return;
    m_appeared = true;
    track(AnalyticEvent::layersOpened);
    const auto &selected = m_layer.selectedLayerModels();
    if (!selected.isEmpty()) {
        // The id is copied because the selection may have changed by the time the deferred call
        // runs.
        const qint64 first = selected.first().id;
        const QPointer<PlayerLayerViewModel> self(this);
        platform::runLaterOnMain(this, [self, first] {
            if (self)
                self->focusLayer(first);
        });
    }
    handleLayerVolumes();
}

void PlayerLayerViewModel::disappear()
{
    // The destructor relies on this flag too: after an ordinary disappear() it finds the flag
    // cleared and does not store and log again.
    if (!m_appeared)
        return;
    m_appeared = false;
    saveSelection();
    track(AnalyticEvent::layersClosed);
}

void PlayerLayerViewModel::closePanel() { saveSelection(); }

// ---- focus and scrolling --------------------------------------------------------------------------

void PlayerLayerViewModel::setInitialLayerId(std::optional<qint64> id)
{
    // Asking for the id already held requests no scroll, so the grid stays where the listener has
    // moved it.
    if (id == m_initialLayerId)
        return;
    m_initialLayerId = id;
    if (id) {
        Q_EMIT scrollRequested(*id);
        return;
    }
    // Without an id the grid goes to the first layer of the selected category, so callers set the
    // category before they call this.
    const auto layers = m_layer.layersForSelectedCategory();
    if (!layers.isEmpty())
        Q_EMIT scrollRequested(layers.first().id);
}

void PlayerLayerViewModel::focusLayer(qint64 layerId)
{
    // Ids below 1 name no layer, in line with the 0 that marks "none" in m_blinkingId and
    // m_detailLayerId.
    if (layerId < 1)
        return;
    // The category goes first: the grid lists only the selected category's layers, and the layer
    // has to be among them before the scroll is requested.
    m_layer.setSelectedCategory(m_layer.categoryOfLayer(layerId));
    setInitialLayerId(layerId);
}

void PlayerLayerViewModel::categoryTapped(const QString &categoryId)
{
    m_layer.selectCategory(categoryId);
    // The category's id is read as a layer id, so category "12" scrolls to layer 12. An id that
    // yields no number is passed on as nullopt.
    setInitialLayerId(strictIntFromString(categoryId));
}

void PlayerLayerViewModel::randomTapped()
{
    if (!m_layer.selectRandomCategory())
        return;
    selectRandomLayer();
}

void PlayerLayerViewModel::selectRandomLayer()
{
    const auto &category = m_layer.selectedCategory();
    // This scrolls by the category's id first, so the grid moves to the new category even if the
    // method stops below because the drawn layer is already selected.
    setInitialLayerId(category ? strictIntFromString(category->id) : std::nullopt);
    auto chosen = m_layer.randomLayerOfSelectedCategory();
    // The category's first layer stands in when the draw gives none; an empty category ends the
    // method.
    if (!chosen) {
        const auto layers = m_layer.layersForSelectedCategory();
        if (layers.isEmpty())
            return;
        chosen = layers.first();
    }
    const qint64 id = chosen->id;
    if (m_layer.isLayerSelected(id))
        return;
    startSelect(id);
    setInitialLayerId(id);
}

void PlayerLayerViewModel::startSelect(qint64 layerId)
{
    LayerManager *layer = &m_layer; // outlives the panel
    // The coroutine captures the manager and the id but not this, so the selection runs to its end
    // even if the panel is closed meanwhile.
    platform::spawn([layer, layerId]() -> QCoro::Task<> { co_await layer->selectLayerTrack(layerId); });
}

// ---- the selected layers and their volumes --------------------------------------------------------

void PlayerLayerViewModel::setLayerVolume(qint64 layerId, double volume)
{
    const float v = float(volume);
    // The settings come first. If storing emits layerVolumesChanged, handleLayerVolumes() runs
    // inside this call and may write the player's volume into the list; the update below then puts
    // the slider's value back on top.
    m_settings.setLayerVolume(layerId, v);
    const bool updated = upsertVolume(m_layerVolumeInfos, layerId, v);
    trace(layerId, (updated ? QStringLiteral(" update bind volume: ") : QStringLiteral(" add bind volume: ")) +
                       volumeText(v));
    publishSelectedRows();
}

void PlayerLayerViewModel::rowTapped(qint64 layerId)
{
    trace(layerId, QStringLiteral(" tapped"));
    const QPointer<PlayerLayerViewModel> self(this);
    // The category change waits for a later turn of the main loop, after the tap's own handler has
    // returned.
    platform::runLaterOnMain(this, [self, layerId] {
        if (self)
            self->focusLayer(layerId);
    });
}

void PlayerLayerViewModel::rowRemoveTapped(qint64 layerId)
{
    trace(layerId, QStringLiteral(" removed"));
    m_layer.removeLayerTrack(layerId);
}

// Keeps the sliders' volumes in step with the layer players. A selected layer whose player does not
// exist yet shows the last player's volume (full volume without players). A single selected layer is
// handled like several, so its slider shows its player's volume.
void PlayerLayerViewModel::handleLayerVolumes()
{
    // This starts as a copy of the selection. Each player strikes out its layer, which leaves the
    // layers that are selected but have no player yet.
    QList<LayerSelectedModel> remaining = m_layer.selectedLayerModels();
    const auto &players = m_player.layerPlayer().players();
    for (const auto &player : players) {
        const qint64 n = player->layerId();
        const float v = player->volume();
        remaining.removeIf([n](const LayerSelectedModel &m) { return m.id == n; });
        trace(n, QStringLiteral(" handleLayerVolumes: ") + volumeText(v));
        const bool updated = upsertVolume(m_layerVolumeInfos, n, v);
        trace(n, (updated ? QStringLiteral(" update volume: ") : QStringLiteral(" add volume: ")) + volumeText(v));
    }
    // With layers 7, 9 and 12 selected and players for 7 at 0.3 and 9 at 0.6, only 12 remains and
    // is entered at 0.6.
    const float last = players.isEmpty() ? 1.0f : players.last()->volume();
    for (const auto &m : std::as_const(remaining)) {
        // An existing entry wins over the guess, as it may hold a volume set on the slider before
        // the player existed. Entries of layers no longer selected stay in the list;
        // publishSelectedRows() passes over them.
        const bool known = std::any_of(m_layerVolumeInfos.cbegin(), m_layerVolumeInfos.cend(),
                                       [&m](const LayerVolumeInfo &info) { return info.id == m.id; });
        if (!known) {
            trace(m.id, QStringLiteral(" in advance ato last volume"));
            m_layerVolumeInfos.append({m.id, last});
        }
    }
    publishSelectedRows();
}

void PlayerLayerViewModel::publishSelectedRows()
{
    QList<LayerVolumeRow> rows;
    for (const auto &layer : m_layer.selectedLayerModels()) {
        rows.append({.layerId = layer.id,
                     .imageName = QString::number(layer.id) + QStringLiteral("_1200"),
                     .color = layer.color,
                     .isDisabled = layer.imageURL.isEmpty(),
                     .volume = double(volumeOf(m_layerVolumeInfos, layer.id))});
    }
    m_selectedRows->setRows(std::move(rows));
}

// ---- the grid -------------------------------------------------------------------------------------

void PlayerLayerViewModel::publishTiles()
{
    const auto &selectedCategory = m_layer.selectedCategory();
    const auto &categories = m_layer.categories();
    const auto &repository = m_player.mainPlayer().sonvale();
    const qsizetype count = m_layer.selectedLayerModels().size();
    QList<LayerTileRow> rows;
    for (const auto &layer : m_layer.layersForSelectedCategory()) {
        const qint64 n = layer.id;
        const bool selected = m_layer.isLayerSelected(n);
        QColor ring(Qt::transparent);
        if (selected) {
            // The layer's own category is looked up only when no category is selected; otherwise
            // all rings in the grid share the selected category's colour.
            if (selectedCategory) {
                ring = selectedCategory->color;
            } else {
                ring = QColor(255, 165, 0); // orange: a category the list does not have
                for (const auto &category : categories) {
                    if (category.id == layer.categoryId) {
                        ring = category.color;
                        break;
                    }
                }
            }
        }
        // Adding stops at three selected layers and removing at one. With one selected its tile
        // offers no removal, with two both buttons are in play, and with three the unselected
        // tiles can no longer be added. The blink test leaves out 0, which marks that no tile is
        // blinking.
        rows.append({.layerId = n,
                     .layerNumber = n,
                     .imageName = QString::number(n) + QStringLiteral("_1200"),
                     .isSelected = selected,
                     .isFavorite = m_layer.isFavorite(n),
                     .isInProgress = m_layer.layerIdsInProgressCache().contains(n),
                     .isCached = repository.isLayerCached(n),
                     .ringColor = ring,
                     .isBlinking = m_blinkingId != 0 && m_blinkingId == n,
                     .canAdd = !selected && count < 3,
                     .canRemove = selected && count >= 2});
    }
    m_tiles->setRows(std::move(rows));
}

// Searches only the selected category, so a tap on a tile that has left the grid finds nothing and
// its handler drops it. The result is a copy, which tileTapped() can keep while the question is
// open.
std::optional<SonvaleLayerModel> PlayerLayerViewModel::layerOf(qint64 layerId) const
{
    for (const auto &layer : m_layer.layersForSelectedCategory())
        if (layer.id == layerId)
            return layer;
    return std::nullopt;
}

void PlayerLayerViewModel::tileTapped(qint64 layerId)
{
    if (busy())
        return;
    const auto layer = layerOf(layerId);
    if (!layer)
        return;
    m_layer.markLayerCached(layerId);
    track(AnalyticEvent::layerChanged(QString::number(layerId)));
    // A click replaces a single layer at once; with several selected it asks first, as the
    // replacement drops them all.
    if (m_layer.selectedLayerModels().size() <= 1) {
        startSelect(layerId);
        return;
    }
    m_selectedLayer = layer;
    // The question opens in two steps, shown now and presented after the delay; leavePopup()
    // undoes them in reverse order.
    setPopup(true, false);
    m_popupTimer.startOnce(kPopupDelayMs, [this] {
        // The question may have been closed during the delay, and presenting it then would bring
        // it back.
        if (m_showChangeLayerPopup)
            setPopup(true, true);
    });
}

void PlayerLayerViewModel::badgeTapped(qint64 layerId)
{
    // Both conditions are tested here although tileTapped() tests them too: it returns silently,
    // and the badge would then blink with no fetch started for it.
    if (busy() || !layerOf(layerId))
        return;
    tileTapped(layerId);
    m_blinkingId = layerId;
    // No signal reports a change of m_blinkingId, so the grid is rebuilt by hand.
    publishTiles();
}

void PlayerLayerViewModel::detailTapped(qint64 layerId)
{
    if (busy())
        return;
    track(AnalyticEvent::layerInfoClicked(QString::number(layerId)));
    m_detailLayerId = layerId;
    Q_EMIT detailChanged();
}

void PlayerLayerViewModel::favoriteTapped(qint64 layerId)
{
    if (busy())
        return;
    m_layer.toggleFavorite(layerId);
}

void PlayerLayerViewModel::addTapped(qint64 layerId)
{
    const QPointer<PlayerLayerViewModel> self(this);
    LayerManager *layer = &m_layer;
    // The coroutine reaches the manager through its own pointer and looks at self only after the
    // await, as the panel may be closed while the layer is being added.
    platform::spawn([self, layer, layerId]() -> QCoro::Task<> {
        if (!layer->layerIdsInProgressCache().isEmpty())
            co_return;
        co_await layer->addLayerTrack(layerId);
        if (self)
            self->handleLayerVolumes();
    });
}

void PlayerLayerViewModel::removeTapped(qint64 layerId)
{
    if (busy())
        return;
    m_layer.removeLayerTrack(layerId);
}

// ---- the change-layer question --------------------------------------------------------------------

void PlayerLayerViewModel::setPopup(bool shown, bool presented)
{
    // Both flags share one signal, so it is sent only after both are set and a handler never sees
    // half a step.
    if (shown == m_showChangeLayerPopup && presented == m_isPresentedChangeLayerPopup)
        return;
    m_showChangeLayerPopup = shown;
    m_isPresentedChangeLayerPopup = presented;
    Q_EMIT popupChanged();
}

void PlayerLayerViewModel::leavePopup()
{
    if (!m_showChangeLayerPopup)
        return;
    // The question stops being presented at once but stays shown until the timer fires, which
    // gives the view the delay to take it away.
    setPopup(true, false);
    m_popupTimer.startOnce(kPopupDelayMs, [this] { setPopup(false, false); });
}

void PlayerLayerViewModel::confirmChangeLayer()
{
    if (!m_showChangeLayerPopup)
        return;
    leavePopup();
    // The waiting layer is still there, since leavePopup() changes only the flags.
    if (m_selectedLayer)
        startSelect(m_selectedLayer->id);
}

void PlayerLayerViewModel::cancelChangeLayer()
{
    if (!m_showChangeLayerPopup)
        return;
    leavePopup();
    // Unlike a tap on the backdrop, cancelling forgets the waiting layer.
    m_selectedLayer.reset();
}

// Nothing is selected and the waiting layer is kept.
void PlayerLayerViewModel::popupBackdropTapped() { leavePopup(); }

void PlayerLayerViewModel::closeDetail()
{
    if (m_detailLayerId == 0)
        return;
    m_detailLayerId = 0;
    Q_EMIT detailChanged();
}

// ---- the detail page ------------------------------------------------------------------------------

PlayerLayerSelectedViewModel::PlayerLayerSelectedViewModel(QObject *parent)
    : PlayerLayerSelectedViewModel(ScreenServices::installed(), parent)
{
}

PlayerLayerSelectedViewModel::PlayerLayerSelectedViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      m_layer(platform::required(services.layer, "the layer manager")),
      m_settings(platform::required(services.settings, "the listener's settings"))
{
    // Favourite and selection state are not stored here but read from the manager on demand, so
    // its signals are simply passed on.
    connect(&m_layer, &LayerManager::favoriteLayersChanged, this, &PlayerLayerSelectedViewModel::favoriteChanged);
    connect(&m_layer, &LayerManager::selectedLayerModelsChanged, this, &PlayerLayerSelectedViewModel::selectionChanged);
}

void PlayerLayerSelectedViewModel::setLayerId(qint64 id)
{
    if (id == m_layerId)
        return;
    // The id is set before anything is announced, because appear() and the getters below look up
    // their layer by it.
    m_layerId = id;
    // An id the catalogue does not list has no record: the page shows it without tags.
    m_tags = m_layer.layerById(id).tags;
    Q_EMIT layerChanged();
    appear(); // a page shown for another layer shows that layer's volume
    // These two depend on the id as well, though nothing changed in the manager, so its signals
    // would not report them.
    Q_EMIT favoriteChanged();
    Q_EMIT selectionChanged();
}

bool PlayerLayerSelectedViewModel::isFavorite() const
{
    return m_layer.isFavorite(m_layerId);
}

// The slider works only for a layer that is selected and has an image address, the same test that
// sets isDisabled in the panel's rows.
bool PlayerLayerSelectedViewModel::sliderEnabled() const
{
    const auto record = m_layer.selectedLayerModelById(m_layerId);
    return record && !record->imageURL.isEmpty();
}

QColor PlayerLayerSelectedViewModel::sliderColor() const
{
    const auto record = m_layer.selectedLayerModelById(m_layerId);
    // White stands in for a layer that is not selected, whose slider is disabled too.
    return record ? record->color : QColor(Qt::white);
}

void PlayerLayerSelectedViewModel::appear()
{
    // A layer without a stored volume shows 0. Unlike the panel, this page reads the settings and
    // does not ask the players.
    m_volume = m_settings.layerVolume(m_layerId).value_or(0.0f);
    Q_EMIT volumeChanged();
}

void PlayerLayerSelectedViewModel::setVolume(double volume)
{
    // Narrowed to float once, so the value shown and the value stored are the same.
    m_volume = float(volume);
    Q_EMIT volumeChanged();
    m_settings.setLayerVolume(m_layerId, m_volume);
}

void PlayerLayerSelectedViewModel::toggleFavorite() { m_layer.toggleFavorite(m_layerId); }

} // namespace sv
