#pragma once

#include "platform/Logger.h"
#include "playback/LayerModels.h"
#include "playback/LayerRows.h"
#include "services/repository/SonvaleRepository.h"
#include "services/telemetry/AnalyticManager.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <tsl/ordered_map.h>

#include <optional>
#include <utility>

namespace sv {

// The layer catalogue, its nine categories, the category the listener browses, the selection, the
// favourites and the ids whose files are being fetched or were kept by a cache reset. Main thread only.
class LayerManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<qint64> favoriteLayers READ favoriteLayers NOTIFY favoriteLayersChanged)
    // The same state as QML reads it: the selected category's id, and the lists as list models that
    // tell a changed row, never the whole list (see the role lists below).
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY selectedCategoryChanged)
    Q_PROPERTY(sv::RowListModel *categories READ categoryModel CONSTANT)
    Q_PROPERTY(sv::RowListModel *layersOfSelectedCategory READ layersOfSelectedCategoryModel CONSTANT)
    Q_PROPERTY(sv::RowListModel *selectedLayers READ selectedLayerListModel CONSTANT)
    Q_PROPERTY(sv::RowListModel *cachedLayerIds READ cachedLayerIdModel CONSTANT)
    Q_PROPERTY(sv::RowListModel *layerIdsInProgress READ layerIdsInProgressModel CONSTANT)
public:
    using FilePair = std::pair<QUrl, QUrl>; // image, audio (the same bundle file twice for a built-in layer)
    using CategoryLayers = tsl::ordered_map<QString, QList<SonvaleLayerModel>>;

    // The nine categories with their colours, "0" (the favourites) first.
    static const QList<SonvaleCategoryModel> &allCategories();

    // The application's instance (on the application's repository and analytics).
    static LayerManager &shared();

    // Reads the catalogue at `catalogueFile` ("layersdb.json" among the resources when empty); a missing
    // or broken catalogue stops the program.
    LayerManager(SonvaleRepository &repository, const QString &catalogueFile,
                 AnalyticManager analytics = AnalyticManager(), QObject *parent = nullptr);
    ~LayerManager() override;


    // Published state.
    const std::optional<SonvaleCategoryModel> &selectedCategory() const { return m_selectedCategory; }
    void setSelectedCategory(const std::optional<SonvaleCategoryModel> &category);
    const QList<LayerSelectedModel> &selectedLayerModels() const { return m_selectedLayerModels; }
    QList<qint64> favoriteLayers() const { return m_favoriteLayers; }
    bool isFavorite(qint64 id) const { return m_favoriteLayers.contains(id); }
    const QSet<qint64> &cachedLayersIDs() const { return m_cachedLayersIDs; }
    const QSet<qint64> &layerIdsInProgressCache() const { return m_layerIdsInProgressCache; }

    const QList<SonvaleCategoryModel> &categories() const { return m_categories; }
    const CategoryLayers &categoryLayers() const { return m_categoryLayers; }

    // The layers the layer panel lists.
    QList<SonvaleLayerModel> layersForSelectedCategory() const;
    bool isLayerSelected(qint64 id) const;
    std::optional<LayerSelectedModel> selectedLayerModel(qint64 id) const;
    std::optional<LayerSelectedModel> selectedLayerModelById(qint64 id) const { return selectedLayerModel(id); }

    // Fetches the layer's files, then makes it the only selected layer.
    QCoro::Task<> selectLayerTrack(qint64 id);
    // Makes the layer the only selected layer with an image address the caller already has.
    void selectSingleLayer(qint64 id, const QString &imageURL);
    // Appends the layer with an image address the caller already has, unless it is selected already,
    // and selects the category of the first selected layer.
    void appendSelectedLayer(qint64 id, const QString &imageURL);
    // Adds the layers of a saved list, one after the other; stops at the first one already selected.
    QCoro::Task<> loadLayerTracks(QList<qint64> ids);
    // Fetches the layer's files, then appends it to the selection.
    QCoro::Task<> addLayerTrack(qint64 id);
    Q_INVOKABLE void removeLayerTrack(qint64 id);

    // The listener marks or unmarks a favourite.
    Q_INVOKABLE void toggleFavorite(qint64 id);

    // What the layer panel calls: select a category by id, make a layer the only one, add one.
    Q_INVOKABLE void selectCategory(const QString &id);
    Q_INVOKABLE void selectLayer(qint64 id);
    Q_INVOKABLE void addLayer(qint64 id);
    Q_INVOKABLE bool isSelected(qint64 id) const { return isLayerSelected(id); }

    QString selectedCategoryId() const { return m_selectedCategory ? m_selectedCategory->id : QString(); }

    // The lists as the panels read them (the rows: playback/LayerRows.h): the categories;
    RowListModel *categoryModel() const { return m_categoryModel; }
    // the layers of the selected category (all layers while none is selected, the favourites in "0");
    RowListModel *layersOfSelectedCategoryModel() const { return m_layersModel; }
    // the selected layers in their order;
    RowListModel *selectedLayerListModel() const { return m_selectedModel; }
    // the ids kept by a cache reset and the ids whose files are being fetched, ascending.
    RowListModel *cachedLayerIdModel() const { return m_cachedModel; }
    RowListModel *layerIdsInProgressModel() const { return m_inProgressModel; }

    // The server's favourites.
    void setFavorites(const QList<qint64> &ids);

    void loadLayers();
    SonvaleCategoryModel categoryOfLayer(qint64 id) const;
    QCoro::Task<std::optional<FilePair>> fetchLayerFiles(qint64 id);
    std::optional<SonvaleCategoryModel> selectRandomCategory();
    std::optional<SonvaleLayerModel> randomLayerOfSelectedCategory() const;
    // The catalogue record with that id; an empty record for an id the catalogue does not list.
    SonvaleLayerModel layerById(qint64 id) const;
    void updateCachedLayerIds(std::optional<qint64> keptId);
    // A layer the listener picked in the grid joins the kept ids.
    void markLayerCached(qint64 id);

    // Reads and decodes a catalogue file; none when it is missing, unreadable or broken.
    static std::optional<QList<SonvaleLayerModel>> readCatalogue(const QString &path);

Q_SIGNALS:
    // After every change of the selection (the playback coordinator follows it).
    void layersDidChange(const QList<LayerSelectedModel> &layers);
    void selectedCategoryChanged();
    void selectedLayerModelsChanged();
    void favoriteLayersChanged();
    void cachedLayersIDsChanged();
    void layerIdsInProgressCacheChanged();
    void categoryLayersChanged();
    void layersOfSelectedCategoryChanged();

private:
    void setSelectedLayerModels(QList<LayerSelectedModel> layers);
    // `fromListener`: a change the listener made, sent even when it empties the list.
    void setFavoriteLayers(QList<qint64> ids, bool fromListener);
    void saveFavorites(bool sendEmpty) const;
    LayerSelectedModel makeSelected(qint64 id, const QString &imageURL) const;
    QList<SonvaleLayerModel> fullList() const;
    void publishCategories();
    void publishLayersOfSelectedCategory();
    void publishSelectedLayers();

    const platform::Logger m_logger{"LayerManager", "layer"};
    SonvaleRepository &m_sonvale;
    AnalyticManager m_analytics;
    QString m_catalogueFile;


    std::optional<SonvaleCategoryModel> m_selectedCategory;
    QList<LayerSelectedModel> m_selectedLayerModels;
    QList<qint64> m_favoriteLayers;
    QSet<qint64> m_cachedLayersIDs;
    QSet<qint64> m_layerIdsInProgressCache;
    CategoryLayers m_categoryLayers;
    QList<SonvaleCategoryModel> m_categories;

    TypedRowListModel<LayerCategoryRow> *m_categoryModel;
    TypedRowListModel<CategoryLayerRow> *m_layersModel;
    TypedRowListModel<SelectedLayerRow> *m_selectedModel;
    TypedRowListModel<LayerIdRow> *m_cachedModel;
    TypedRowListModel<LayerIdRow> *m_inProgressModel;
};

} // namespace sv
