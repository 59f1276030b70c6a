#include "playback/LayerManager.h"

#include "platform/Installed.h"

#include "core/ColorHex.h"
#include "platform/MainThread.h"
#include "platform/Paths.h"

#include <algorithm>

#include <QFile>
#include <QRandomGenerator>

#include <memory>

namespace sv {

namespace {

// One row per id, ascending.
QList<LayerIdRow> idRows(const QSet<qint64> &ids)
{
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    QList<LayerIdRow> rows;
    rows.reserve(sorted.size());
    for (const qint64 id : sorted)
        rows.append(LayerIdRow{id});
    return rows;
}

QString imageName(qint64 layerId) { return QString::number(layerId) + QStringLiteral("_1200"); }

QString idList(const QList<LayerSelectedModel> &layers)
{
    QStringList ids;
    for (const auto &layer : layers)
        ids.append(QString::number(layer.id));
    return ids.join(QStringLiteral(", "));
}

} // namespace

const QList<SonvaleCategoryModel> &LayerManager::allCategories()
{
    static const QList<SonvaleCategoryModel> categories = [] {
        const char *table[][2] = {{"0", "#FFC0CB"}, {"1", "#71CCFF"}, {"2", "#9BDD89"},
                                  {"3", "#FF8B8B"}, {"4", "#9BFFFA"}, {"5", "#FFA071"},
                                  {"6", "#FFF171"}, {"7", "#B49BFF"}, {"8", "#FFC871"}};
        QList<SonvaleCategoryModel> list;
        for (const auto &row : table)
            list.append({QString::fromLatin1(row[0]), colorFromHex(QString::fromLatin1(row[1]))});
        return list;
    }();
    return categories;
}

LayerManager &LayerManager::shared() { return platform::Installed<LayerManager>::get(); }

LayerManager::LayerManager(SonvaleRepository &repository, const QString &catalogueFile, AnalyticManager analytics,
                           QObject *parent)
    : QObject(parent),
      m_sonvale(repository),
      m_analytics(std::move(analytics)),
      m_catalogueFile(catalogueFile.isEmpty() ? platform::Paths::resourceFile(QStringLiteral("layersdb.json"))
                                              : catalogueFile),
      m_categoryModel(new TypedRowListModel<LayerCategoryRow>(this)),
      m_layersModel(new TypedRowListModel<CategoryLayerRow>(this)),
      m_selectedModel(new TypedRowListModel<SelectedLayerRow>(this)),
      m_cachedModel(new TypedRowListModel<LayerIdRow>(this)),
      m_inProgressModel(new TypedRowListModel<LayerIdRow>(this))
{
    connect(this, &LayerManager::selectedCategoryChanged, this, &LayerManager::layersOfSelectedCategoryChanged);
    connect(this, &LayerManager::categoryLayersChanged, this, &LayerManager::layersOfSelectedCategoryChanged);
    // The models follow the state they show.
    connect(this, &LayerManager::selectedCategoryChanged, this, &LayerManager::publishCategories);
    connect(this, &LayerManager::layersOfSelectedCategoryChanged, this, &LayerManager::publishLayersOfSelectedCategory);
    connect(this, &LayerManager::favoriteLayersChanged, this, &LayerManager::publishLayersOfSelectedCategory);
    connect(this, &LayerManager::selectedLayerModelsChanged, this, &LayerManager::publishSelectedLayers);
    connect(this, &LayerManager::cachedLayersIDsChanged, this,
            [this] { m_cachedModel->setRows(idRows(m_cachedLayersIDs)); });
    connect(this, &LayerManager::layerIdsInProgressCacheChanged, this, [this] {
        m_inProgressModel->setRows(idRows(m_layerIdsInProgressCache));
        publishLayersOfSelectedCategory();
    });
    loadLayers();
}

LayerManager::~LayerManager() = default;

std::optional<QList<SonvaleLayerModel>> LayerManager::readCatalogue(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeLayerCatalogue(file.readAll());
}

void LayerManager::loadLayers()
{
    const auto records = readCatalogue(m_catalogueFile);
    if (!records)
        qFatal("Failed to parse file in bundle"); // the catalogue is part of the build
    m_categories = allCategories();
    publishCategories();
    // Grouped on a later turn; until then the grouped catalogue is empty.
    platform::runLaterOnMain(this, [this, records = *records] {
        CategoryLayers grouped;
        for (const auto &category : m_categories) {
            QList<SonvaleLayerModel> group;
            for (const auto &record : records)
                if (record.categoryId == category.id)
                    group.append(record);
            if (!group.isEmpty())
                grouped.insert({category.id, group});
        }
        m_categoryLayers = std::move(grouped);
        Q_EMIT categoryLayersChanged();
    });
}

QList<SonvaleLayerModel> LayerManager::fullList() const
{
    QList<SonvaleLayerModel> all;
    for (const auto &[id, group] : m_categoryLayers)
        all += group;
    return all;
}

QList<SonvaleLayerModel> LayerManager::layersForSelectedCategory() const
{
    if (!m_selectedCategory)
        return fullList();
    if (m_selectedCategory->id == QLatin1String("0")) {
        QList<SonvaleLayerModel> favourites;
        for (const auto &layer : fullList())
            if (m_favoriteLayers.contains(layer.id))
                favourites.append(layer);
        return favourites;
    }
    const auto it = m_categoryLayers.find(m_selectedCategory->id);
    return it == m_categoryLayers.end() ? fullList() : it->second;
}

bool LayerManager::isLayerSelected(qint64 id) const { return selectedLayerModel(id).has_value(); }

std::optional<LayerSelectedModel> LayerManager::selectedLayerModel(qint64 id) const
{
    for (const auto &layer : m_selectedLayerModels)
        if (layer.id == id)
            return layer;
    return std::nullopt;
}

void LayerManager::setSelectedCategory(const std::optional<SonvaleCategoryModel> &category)
{
    m_selectedCategory = category;
    Q_EMIT selectedCategoryChanged();
}

LayerSelectedModel LayerManager::makeSelected(qint64 id, const QString &imageURL) const
{
    return {id, imageURL, categoryOfLayer(id).color};
}

QCoro::Task<> LayerManager::selectLayerTrack(qint64 id)
{
    QPointer<LayerManager> self(this);
    m_logger.debug(QStringLiteral("layerTrack changed to %1 and started loading").arg(id));
    const auto files = co_await fetchLayerFiles(id);
    if (!self)
        co_return;
    if (!files) {
        m_logger.fault(QStringLiteral("layer track could not be loaded"));
        co_return;
    }
    if (isLayerSelected(id)) {
        m_logger.info(QStringLiteral("layer track already selected"));
        co_return;
    }
    const SonvaleCategoryModel category = categoryOfLayer(id);
    setSelectedCategory(category);
    setSelectedLayerModels({LayerSelectedModel{id, files->first.toString(), category.color}});
}

void LayerManager::selectSingleLayer(qint64 id, const QString &imageURL)
{
    if (isLayerSelected(id))
        return;
    setSelectedCategory(categoryOfLayer(id));
    setSelectedLayerModels({makeSelected(id, imageURL)});
}

void LayerManager::appendSelectedLayer(qint64 id, const QString &imageURL)
{
    if (isLayerSelected(id))
        return;
    auto layers = m_selectedLayerModels;
    layers.append(makeSelected(id, imageURL));
    // As a single selection would, and as a restored selection ends: the panel opens on the category
    // of the first selected layer (this one, when the selection was empty).
    setSelectedCategory(categoryOfLayer(layers.first().id));
    setSelectedLayerModels(std::move(layers));
}

QCoro::Task<> LayerManager::loadLayerTracks(QList<qint64> ids)
{
    QPointer<LayerManager> self(this);
    for (const qint64 id : ids) {
        const auto files = co_await fetchLayerFiles(id);
        if (!self)
            co_return;
        if (!files) {
            m_logger.fault(QStringLiteral("layer track could not be loaded"));
            continue;
        }
        if (isLayerSelected(id))
            co_return;
        auto layers = m_selectedLayerModels;
        layers.append(makeSelected(id, files->first.toString()));
        setSelectedLayerModels(std::move(layers));
    }
    if (!m_selectedLayerModels.isEmpty())
        setSelectedCategory(categoryOfLayer(m_selectedLayerModels.first().id));
}

QCoro::Task<> LayerManager::addLayerTrack(qint64 id)
{
    QPointer<LayerManager> self(this);
    m_logger.debug(QStringLiteral("👻 layerTrack %1 added and started loading").arg(id));
    const auto files = co_await fetchLayerFiles(id);
    if (!self)
        co_return;
    if (!files) {
        m_logger.fault(QStringLiteral("👻 layer track could not be added"));
        co_return;
    }
    if (isLayerSelected(id)) {
        m_logger.info(QStringLiteral("👻 layer track already added"));
        co_return;
    }
    auto layers = m_selectedLayerModels;
    layers.append(makeSelected(id, files->first.toString()));
    setSelectedLayerModels(std::move(layers));
}

void LayerManager::removeLayerTrack(qint64 id)
{
    auto layers = m_selectedLayerModels;
    layers.removeIf([id](const LayerSelectedModel &layer) { return layer.id == id; });
    setSelectedLayerModels(std::move(layers));
}

void LayerManager::setSelectedLayerModels(QList<LayerSelectedModel> layers)
{
    if (layers == m_selectedLayerModels)
        return;
    m_selectedLayerModels = std::move(layers);
    Q_EMIT selectedLayerModelsChanged();
    m_analytics.send(AnalyticEvent::layerChanged(idList(m_selectedLayerModels)));
    Q_EMIT layersDidChange(m_selectedLayerModels);
}

void LayerManager::toggleFavorite(qint64 id)
{
    auto ids = m_favoriteLayers;
    const qsizetype at = ids.indexOf(id);
    if (at >= 0)
        ids.removeAt(at);
    else
        ids.append(id);
    setFavoriteLayers(std::move(ids), true);
}

void LayerManager::setFavorites(const QList<qint64> &ids) { setFavoriteLayers(ids, false); }

void LayerManager::setFavoriteLayers(QList<qint64> ids, bool fromListener)
{
    m_favoriteLayers = std::move(ids);
    Q_EMIT favoriteLayersChanged();
    saveFavorites(fromListener);
}

void LayerManager::saveFavorites(bool sendEmpty) const
{
    const QList<qint64> ids = m_favoriteLayers;
    // The server's own empty list is not echoed; the listener emptying the list is sent, or the next
    // answer from the server would bring the removed favourite back.
    if (ids.isEmpty() && !sendEmpty)
        return;
    SonvaleRepository *repository = &m_sonvale; // outlives this manager
    platform::spawn([repository, ids]() -> QCoro::Task<> { co_await repository->saveFavorites(ids); });
}

SonvaleCategoryModel LayerManager::categoryOfLayer(qint64 id) const
{
    const QList<SonvaleCategoryModel> &list = m_categories.isEmpty() ? allCategories() : m_categories;
    const QString text = QString::number(id);
    for (const auto &category : list)
        if (text.startsWith(category.id))
            return category;
    return list.first();
}

QCoro::Task<std::optional<LayerManager::FilePair>> LayerManager::fetchLayerFiles(qint64 id)
{
    const QString bundled = platform::Paths::resourceFile(QString::number(id) + QStringLiteral("_320.mp3"));
    if (!bundled.isEmpty()) {
        const QUrl url = QUrl::fromLocalFile(bundled);
        co_return FilePair{url, url};
    }
    QPointer<LayerManager> self(this);
    m_layerIdsInProgressCache.insert(id);
    Q_EMIT layerIdsInProgressCacheChanged();
    const auto result = co_await m_sonvale.downloadLayer(id); // the repository outlives this manager
    if (self) {
        m_layerIdsInProgressCache.remove(id);
        Q_EMIT layerIdsInProgressCacheChanged();
    }
    co_return result;
}

std::optional<SonvaleCategoryModel> LayerManager::selectRandomCategory()
{
    QList<SonvaleCategoryModel> candidates;
    for (const auto &category : m_categories)
        if (category.id != QLatin1String("0"))
            candidates.append(category);
    if (candidates.isEmpty())
        return std::nullopt;
    const auto chosen = candidates.at(qsizetype(QRandomGenerator::global()->bounded(quint32(candidates.size()))));
    setSelectedCategory(chosen);
    return chosen;
}

std::optional<SonvaleLayerModel> LayerManager::randomLayerOfSelectedCategory() const
{
    if (!m_selectedCategory)
        return std::nullopt;
    const auto it = m_categoryLayers.find(m_selectedCategory->id);
    if (it == m_categoryLayers.end() || it->second.isEmpty())
        return std::nullopt;
    return it->second.at(qsizetype(QRandomGenerator::global()->bounded(quint32(it->second.size()))));
}

SonvaleLayerModel LayerManager::layerById(qint64 id) const
{
    for (const auto &layer : fullList())
        if (layer.id == id)
            return layer;
    return {};
}

void LayerManager::updateCachedLayerIds(std::optional<qint64> keptId)
{
    m_cachedLayersIDs = keptId ? QSet<qint64>{*keptId} : QSet<qint64>{};
    Q_EMIT cachedLayersIDsChanged();
}

void LayerManager::markLayerCached(qint64 id)
{
    if (m_cachedLayersIDs.contains(id))
        return;
    m_cachedLayersIDs.insert(id);
    Q_EMIT cachedLayersIDsChanged();
}

// ---- what QML reads and calls ----------------------------------------------------------------------

void LayerManager::publishCategories()
{
    QList<LayerCategoryRow> rows;
    rows.reserve(m_categories.size());
    for (const auto &category : std::as_const(m_categories)) {
        rows.append({.categoryId = category.id,
                     .color = category.color,
                     .isSelected = m_selectedCategory && m_selectedCategory->id == category.id});
    }
    m_categoryModel->setRows(std::move(rows));
}

void LayerManager::publishLayersOfSelectedCategory()
{
    const QList<SonvaleLayerModel> layers = layersForSelectedCategory();
    QList<CategoryLayerRow> rows;
    rows.reserve(layers.size());
    for (const auto &layer : layers) {
        const qint64 number = layer.id;
        rows.append({.layerId = number,
                     .layerNumber = number,
                     .categoryId = layer.categoryId,
                     .tags = layer.tags,
                     .imageName = imageName(number),
                     .isSelected = isLayerSelected(number),
                     .isFavorite = m_favoriteLayers.contains(number),
                     .isInProgress = m_layerIdsInProgressCache.contains(number)});
    }
    m_layersModel->setRows(std::move(rows));
}

void LayerManager::publishSelectedLayers()
{
    QList<SelectedLayerRow> rows;
    rows.reserve(m_selectedLayerModels.size());
    for (const auto &layer : std::as_const(m_selectedLayerModels)) {
        rows.append({.layerId = layer.id,
                     .imageURL = layer.imageURL,
                     .color = layer.color,
                     .imageName = imageName(layer.id)});
    }
    m_selectedModel->setRows(std::move(rows));
    publishLayersOfSelectedCategory(); // the selection marks
}

void LayerManager::selectCategory(const QString &id)
{
    for (const auto &category : std::as_const(m_categories)) {
        if (category.id == id) {
            setSelectedCategory(category);
            return;
        }
    }
}

void LayerManager::selectLayer(qint64 id)
{
    platform::spawn([this, id]() -> QCoro::Task<> { co_await selectLayerTrack(id); }); // the manager outlives the screens
}

void LayerManager::addLayer(qint64 id)
{
    platform::spawn([this, id]() -> QCoro::Task<> { co_await addLayerTrack(id); });
}

} // namespace sv
