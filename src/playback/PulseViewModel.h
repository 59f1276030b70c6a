#pragma once

#include "audio/players/LocalAudioPlayerManager.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "playback/RowListModel.h"
#include "services/telemetry/AnalyticManager.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace sv {

class PulseAnalyticsManager;

// One pulse preset ("A" to "I") and its three speeds ("1x", "2x", "3x").
struct PulseItem {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title)
public:
    struct Item {
        QString title;         // "1x", "2x", "3x"
        QString audioFileName; // "pulse_3_67_320" (the loop's resource name without ".m4a")
        bool isSelected = false;
        QString parendId;      // the preset's title

        friend bool operator==(const Item &, const Item &) = default;
    };

    QString title;
    QList<Item> files;

    friend bool operator==(const PulseItem &, const PulseItem &) = default;
};

// A preset as the pulse panel lists it.
struct PulsePresetRow {
    enum class Role { Title = Qt::UserRole + 1, IsSelected };
    static constexpr RoleName<Role> roles[] = {{Role::Title, "title"}, {Role::IsSelected, "isSelected"}};

    QString title;
    bool isSelected = false; // it holds the selected speed

    const QString &key() const { return title; }
    QVariant value(Role role) const { return role == Role::Title ? QVariant(title) : QVariant(isSelected); }
    friend bool operator==(const PulsePresetRow &, const PulsePresetRow &) = default;
};

// A speed of the selected preset as the pulse panel lists it.
struct PulseSpeedRow {
    enum class Role { Title = Qt::UserRole + 1, AudioFileName, IsSelected };
    static constexpr RoleName<Role> roles[] = {
        {Role::Title, "title"}, {Role::AudioFileName, "audioFileName"}, {Role::IsSelected, "isSelected"}};

    QString title;
    QString audioFileName;
    bool isSelected = false;

    const QString &key() const { return audioFileName; }
    QVariant value(Role role) const;
    friend bool operator==(const PulseSpeedRow &, const PulseSpeedRow &) = default;
};

// The model of the pulse panel: nine presets at three speeds, the selection and the pulse volume, over
// the shared pulse loop player. Raising the volume from 0 starts the pulse, 0 pauses it. Main thread only.
class PulseViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(QString selectedPulseItem READ selectedPulseItem NOTIFY selectionChanged)
    Q_PROPERTY(int selectedPulseSpeedIndex READ selectedPulseSpeedIndex NOTIFY selectionChanged)
    // The title of the preset that holds the selected speed; empty before presetData.
    Q_PROPERTY(QString selectedItemTitle READ selectedItemTitle NOTIFY selectionChanged)
    // The presets (PulsePresetRow).
    Q_PROPERTY(sv::RowListModel *items READ itemModel CONSTANT)
    // The speeds of the selected preset (PulseSpeedRow).
    Q_PROPERTY(sv::RowListModel *speeds READ speedModel CONSTANT)
public:
    static constexpr int kVolumeDebounceMs = 3000;
    static inline const QString kDefaultPulse = QStringLiteral("pulse_1_60_320");

    // The nine presets with nothing selected.
    static QList<PulseItem> presetTable();

    // On the pulse player, the listening record and the analytics its owner hands it.
    PulseViewModel(audio::LocalAudioPlayerManager &player, PulseAnalyticsManager &record, AnalyticManager analytics,
                   QObject *parent = nullptr);
    ~PulseViewModel() override;

    const QList<PulseItem> &items() const { return m_items; }
    RowListModel *itemModel() const { return m_itemModel; }
    RowListModel *speedModel() const { return m_speedModel; }
    QString selectedItemTitle() const { return m_selectedItem ? m_selectedItem->title : QString(); }
    // The next (true) or previous (false) preset, as the panel's arrows ask.
    Q_INVOKABLE void step(bool isNext) { select(isNext); }
    const QString &selectedPulseItem() const { return m_selectedPulseItem; }
    const std::optional<PulseItem> &selectedItem() const { return m_selectedItem; }
    int selectedPulseSpeedIndex() const { return m_selectedPulseSpeedIndex; }
    bool isProcessing() const { return m_isProcessing; }
    audio::LocalAudioPlayerManager &player() const { return m_player; }

    float volume() const { return m_volume; }
    // Every assignment runs the volume reaction (play from 0, pause at 0, the listening record, the
    // debounced report).
    void setVolume(float volume);

    void presetData();
    // The player's volume, or half volume when the player is silent.
    void syncVolumeFromPlayer();
    void restoreVolume() { syncVolumeFromPlayer(); }
    // A tap on a preset: the selected preset steps its speed, another preset plays at the last speed.
    void select(PulseItem preset);
    void selectAudioFile(PulseItem::Item file);
    // The arrows: the next or the previous preset, wrapping round.
    void select(bool isNext);
    void selectNext(bool isNext) { select(isNext); }
    void setInfo(const QString &name);
    void logVolumeChanges();

    // The pulse player (re)started `name` for the playback coordinator.
    void beatsPlayerDidStartPlayingAfterPause(const QString &name);

Q_SIGNALS:
    void volumeChanged();
    void selectionChanged();

private:
    void volumeReaction(float old);
    void clearSelection();
    // The models show the presets and the selection as they are now.
    void publish();
    void setArtist();
    qsizetype presetIndex(const QString &title) const;

    const platform::Logger m_logger{"PulseViewModel", "pulse"};
    audio::LocalAudioPlayerManager &m_player;
    PulseAnalyticsManager &m_record;
    AnalyticManager m_analyticsManager;

    QList<PulseItem> m_items;
    QString m_selectedPulseItem;
    std::optional<PulseItem> m_selectedItem;
    int m_selectedPulseSpeedIndex = 0;
    bool m_isProcessing = false;
    float m_volume = 0;
    platform::Timer m_workItem;
    TypedRowListModel<PulsePresetRow> *m_itemModel;
    TypedRowListModel<PulseSpeedRow> *m_speedModel;
};

} // namespace sv
