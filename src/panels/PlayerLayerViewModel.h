#pragma once

#include "panels/PanelServices.h"
#include "platform/Clock.h"
#include "playback/LayerModels.h"
#include "panels/PanelRows.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace sv {

// The layer panel's model: the category row, the grid of the selected category's layers, the list of
// selected layers with their volumes, the change-layer question and the detail page. The selection,
// categories and catalogue stay with the layer manager, the column count and the stored selection with
// the listener's settings; the panel keeps the volumes its sliders show (`layerVolumeInfos`) in step
// with the layer players. Created by the panel; main thread only.
class PlayerLayerViewModel : public QObject, protected PanelServiceMembers {
    Q_OBJECT
    QML_ELEMENT
    // The grid's columns, 3 or 2, stored under "colomnCount".
    Q_PROPERTY(int colomnAmount READ colomnAmount WRITE setColomnAmount NOTIFY colomnAmountChanged)
    // The selected category ("" while none is) and the categories (LayerCategoryRow).
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY selectedCategoryChanged)
    Q_PROPERTY(QColor selectedCategoryColor READ selectedCategoryColor NOTIFY selectedCategoryChanged)
    Q_PROPERTY(sv::RowListModel *categories READ categories CONSTANT)
    // The selected layers (LayerVolumeRow).
    Q_PROPERTY(sv::RowListModel *selectedLayers READ selectedLayers CONSTANT)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    // The grid's tiles (LayerTileRow; "canAdd" while fewer than three are selected, "canRemove" while
    // two or more are).
    Q_PROPERTY(sv::RowListModel *tiles READ tiles CONSTANT)
    // Some layer's files are being fetched: the grid refuses its clicks meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool showChangeLayerPopup READ showChangeLayerPopup NOTIFY popupChanged)
    Q_PROPERTY(bool isPresentedChangeLayerPopup READ isPresentedChangeLayerPopup NOTIFY popupChanged)
    // The layer whose detail page is open; 0 while the panel shows the grid. QML holds layer ids as
    // numbers (whole up to 2^53).
    Q_PROPERTY(double detailLayerId READ qmlDetailLayerId NOTIFY detailChanged)

public:
    static constexpr int kPopupDelayMs = 300;

    explicit PlayerLayerViewModel(QObject *parent = nullptr);
    explicit PlayerLayerViewModel(const ScreenServices &services, QObject *parent = nullptr);
    ~PlayerLayerViewModel() override;

    int colomnAmount() const;
    void setColomnAmount(int value);
    QString selectedCategoryId() const;
    QColor selectedCategoryColor() const;
    RowListModel *categories() const;
    RowListModel *selectedLayers() const { return m_selectedRows; }
    int selectedCount() const;
    RowListModel *tiles() const { return m_tiles; }
    bool busy() const;
    bool showChangeLayerPopup() const { return m_showChangeLayerPopup; }
    bool isPresentedChangeLayerPopup() const { return m_isPresentedChangeLayerPopup; }
    qint64 detailLayerId() const { return m_detailLayerId; }
    double qmlDetailLayerId() const { return double(m_detailLayerId); }
    std::optional<qint64> initialLayerId() const { return m_initialLayerId; }
    const QList<LayerVolumeInfo> &layerVolumeInfos() const { return m_layerVolumeInfos; }
    const std::optional<SonvaleLayerModel> &selectedLayer() const { return m_selectedLayer; }
    // The layer whose download badge pulses; 0 for none.
    qint64 blinkingId() const { return m_blinkingId; }

    // The panel came on screen (the start task) and left it, however it was hidden.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The close button: stores the selection; the view then hides the panel.
    Q_INVOKABLE void closePanel();

    // The category row.
    Q_INVOKABLE void categoryTapped(const QString &categoryId);
    Q_INVOKABLE void randomTapped();

    // The selected layers' rows.
    Q_INVOKABLE void setLayerVolume(qint64 layerId, double volume);
    Q_INVOKABLE void rowTapped(qint64 layerId);
    Q_INVOKABLE void rowRemoveTapped(qint64 layerId);

    // The grid's tiles.
    Q_INVOKABLE void tileTapped(qint64 layerId);
    Q_INVOKABLE void badgeTapped(qint64 layerId);
    Q_INVOKABLE void detailTapped(qint64 layerId);
    Q_INVOKABLE void favoriteTapped(qint64 layerId);
    Q_INVOKABLE void addTapped(qint64 layerId);
    Q_INVOKABLE void removeTapped(qint64 layerId);

    // The change-layer question: it dims its backdrop 0.3 s after it appears; confirm, its own close
    // and a click on its backdrop undim it at once and take it away 0.3 s later.
    Q_INVOKABLE void confirmChangeLayer();
    Q_INVOKABLE void cancelChangeLayer();
    Q_INVOKABLE void popupBackdropTapped();

    // The detail page's back button.
    Q_INVOKABLE void closeDetail();

    // The layer at `layerId` becomes the one the grid shows: its category is selected and the grid
    // scrolls to it. Nothing for an id below 1.
    void focusLayer(qint64 layerId);
    void selectRandomLayer();
    void handleLayerVolumes();

Q_SIGNALS:
    void colomnAmountChanged();
    void selectedCategoryChanged();
    void selectionChanged();
    void busyChanged();
    void popupChanged();
    void detailChanged();
    // The grid should bring the tile with this id to its centre (a category's number when no tile
    // carries it scrolls nothing).
    void scrollRequested(qint64 layerId);

private:
    void setInitialLayerId(std::optional<qint64> id);
    void setPopup(bool shown, bool presented);
    // Undimmed now, gone after the backdrop's fade.
    void leavePopup();
    void publishSelectedRows();
    void publishTiles();
    void track(const AnalyticEvent &event) const;
    void saveSelection() const;
    std::optional<SonvaleLayerModel> layerOf(qint64 layerId) const;
    void startSelect(qint64 layerId);

    std::optional<qint64> m_initialLayerId;
    qint64 m_detailLayerId = 0;
    QList<LayerVolumeInfo> m_layerVolumeInfos;
    bool m_showChangeLayerPopup = false;
    bool m_isPresentedChangeLayerPopup = false;
    std::optional<SonvaleLayerModel> m_selectedLayer;
    qint64 m_blinkingId = 0;
    bool m_appeared = false;
    platform::Timer m_popupTimer;
    TypedRowListModel<LayerVolumeRow> *m_selectedRows;
    TypedRowListModel<LayerTileRow> *m_tiles;
};

// The detail page of one layer: its picture, favourite heart, volume, texts and tags. The slider
// moves only a selected layer's player. Created by the detail page; main thread only.
class PlayerLayerSelectedViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The layer shown, as a number for QML (whole up to 2^53).
    Q_PROPERTY(double layerId READ qmlLayerId WRITE setQmlLayerId NOTIFY layerChanged)
    Q_PROPERTY(QString layerText READ layerText NOTIFY layerChanged)
    // The catalogue's tags; none for an id the catalogue does not list.
    Q_PROPERTY(QStringList tags READ tags NOTIFY layerChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY favoriteChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    // Only a selected layer with an image address can be set here; its colour, else white.
    Q_PROPERTY(bool sliderEnabled READ sliderEnabled NOTIFY selectionChanged)
    Q_PROPERTY(QColor sliderColor READ sliderColor NOTIFY selectionChanged)

public:
    explicit PlayerLayerSelectedViewModel(QObject *parent = nullptr);
    explicit PlayerLayerSelectedViewModel(const ScreenServices &services, QObject *parent = nullptr);

    qint64 layerId() const { return m_layerId; }
    void setLayerId(qint64 id);
    double qmlLayerId() const { return double(m_layerId); }
    void setQmlLayerId(double id) { setLayerId(qint64(id)); }
    QString layerText() const { return QString::number(m_layerId); }
    QStringList tags() const { return m_tags; }
    bool isFavorite() const;
    double volume() const { return double(m_volume); }
    bool sliderEnabled() const;
    QColor sliderColor() const;

    // Each time the page comes on screen: the slider shows the layer player's volume.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void toggleFavorite();

Q_SIGNALS:
    void layerChanged();
    void favoriteChanged();
    void volumeChanged();
    void selectionChanged();

private:
    LayerManager &m_layer;
    UserSettings &m_settings;
    qint64 m_layerId = 0;
    QStringList m_tags;
    float m_volume = 0;
};

} // namespace sv
