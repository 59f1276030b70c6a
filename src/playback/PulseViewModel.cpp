#include "playback/PulseViewModel.h"

#include "services/telemetry/PulseAnalyticsManager.h"

#include <algorithm>

namespace sv {

namespace {

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

QList<PulseItem> PulseViewModel::presetTable()
{
    static const char *speeds[][2] = {{"1x", "60"}, {"2x", "67"}, {"3x", "74"}};
    QList<PulseItem> presets;
    for (int n = 1; n <= 9; ++n) {
        PulseItem preset{QString(QChar(u'A' + (n - 1))), {}};
        for (const auto &speed : speeds)
            preset.files.append({QString::fromLatin1(speed[0]),
                                 QStringLiteral("pulse_%1_%2_320").arg(n).arg(QString::fromLatin1(speed[1])), false,
                                 preset.title});
        presets.append(preset);
    }
    return presets;
}

PulseViewModel::PulseViewModel(audio::LocalAudioPlayerManager &player, PulseAnalyticsManager &record,
                               AnalyticManager analytics, QObject *parent)
    : QObject(parent),
      m_player(player),
      m_record(record),
      m_analyticsManager(std::move(analytics)),
      m_itemModel(new TypedRowListModel<PulsePresetRow>(this)),
      m_speedModel(new TypedRowListModel<PulseSpeedRow>(this))
{
    connect(&m_player, &audio::LocalAudioPlayerManager::beatsPlayerDidStartPlayingAfterPause, this,
            &PulseViewModel::beatsPlayerDidStartPlayingAfterPause);
    m_logger.debug(QStringLiteral("👻 PulseViewModel init"));
}

QVariant PulseSpeedRow::value(Role role) const
{
    switch (role) {
    case Role::Title: return title;
    case Role::AudioFileName: return audioFileName;
    case Role::IsSelected: return isSelected;
    }
    return {};
}

PulseViewModel::~PulseViewModel() { m_logger.debug(QStringLiteral("👻 PulseViewModel deinit")); }

void PulseViewModel::publish()
{
    const auto anySelected = [](const PulseItem &preset) {
        return std::any_of(preset.files.begin(), preset.files.end(),
                           [](const PulseItem::Item &file) { return file.isSelected; });
    };
    QList<PulsePresetRow> presets;
    presets.reserve(m_items.size());
    for (const PulseItem &preset : std::as_const(m_items))
        presets.append({.title = preset.title, .isSelected = anySelected(preset)});
    m_itemModel->setRows(std::move(presets));
    // The speeds as the selected preset holds them now (the selected item is a copy taken earlier).
    QList<PulseSpeedRow> speeds;
    const qsizetype k = m_selectedItem ? presetIndex(m_selectedItem->title) : -1;
    if (k >= 0)
        for (const auto &file : m_items.at(k).files)
            speeds.append({.title = file.title, .audioFileName = file.audioFileName, .isSelected = file.isSelected});
    m_speedModel->setRows(std::move(speeds));
}

qsizetype PulseViewModel::presetIndex(const QString &title) const
{
    for (qsizetype k = 0; k < m_items.size(); ++k)
        if (m_items.at(k).title == title)
            return k;
    return -1;
}

void PulseViewModel::setArtist() { m_record.artist = PulseArtist::lunebrook; }

void PulseViewModel::clearSelection()
{
    for (auto &preset : m_items)
        for (auto &file : preset.files)
            file.isSelected = false;
}

void PulseViewModel::presetData()
{
    const auto current = m_player.currentAudio();
    m_logger.debug(QStringLiteral("PulseViewModel presetData: ")
                   + (current ? QStringLiteral("Optional(\"%1\")").arg(*current) : QStringLiteral("nil")));
    m_selectedPulseItem = current.value_or(kDefaultPulse);
    setVolume(float(m_player.volume()));
    m_player.canPlay = true;
    m_items = presetTable();
    for (auto &preset : m_items)
        for (auto &file : preset.files)
            file.isSelected = file.audioFileName == m_selectedPulseItem;
    m_selectedItem.reset();
    m_selectedPulseSpeedIndex = 0;
    for (const auto &preset : m_items) {
        for (qsizetype j = 0; j < preset.files.size() && !m_selectedItem; ++j) {
            if (preset.files.at(j).audioFileName == m_selectedPulseItem) {
                m_selectedItem = preset;
                m_selectedPulseSpeedIndex = int(j);
            }
        }
        if (m_selectedItem)
            break;
    }
    publish();
    Q_EMIT selectionChanged();
}

void PulseViewModel::syncVolumeFromPlayer()
{
    const auto playerVolume = float(m_player.volume());
    setVolume(playerVolume != 0.0f ? playerVolume : 0.5f);
}

void PulseViewModel::select(PulseItem preset) // a copy: callers may pass an element of items
{
    const qsizetype k = presetIndex(preset.title);
    if (k < 0)
        return;
    const bool ownFileSelected =
        std::any_of(preset.files.begin(), preset.files.end(), [](const PulseItem::Item &f) { return f.isSelected; });
    if (ownFileSelected) {
        const auto &files = m_items.at(k).files;
        for (qsizetype j = 0; j < files.size(); ++j) {
            if (files.at(j).isSelected) {
                selectAudioFile(files.at((j + 1) % files.size()));
                return;
            }
        }
        return;
    }
    if (m_isProcessing)
        return;
    m_isProcessing = true;
    clearSelection();
    auto &files = m_items[k].files;
    const int s = m_selectedPulseSpeedIndex;
    auto &file = (s < 0 || s >= files.size()) ? files[0] : files[s];
    file.isSelected = true;
    m_player.play(file.audioFileName);
    m_selectedPulseItem = file.audioFileName;
    m_record.speed = file.title;
    m_record.pulseName = m_items.at(k).title;
    setArtist();
    m_selectedItem = m_items.at(k);
    m_isProcessing = false;
    publish();
    Q_EMIT selectionChanged();
}

void PulseViewModel::selectAudioFile(PulseItem::Item chosen) // a copy, as above
{
    if (m_isProcessing)
        return;
    clearSelection();
    const qsizetype k = presetIndex(chosen.parendId);
    qsizetype j = -1;
    if (k >= 0)
        for (qsizetype i = 0; i < m_items.at(k).files.size(); ++i)
            if (m_items.at(k).files.at(i).audioFileName == chosen.audioFileName) {
                j = i;
                break;
            }
    if (k < 0 || j < 0) {
        publish();
        return;
    }
    m_selectedPulseSpeedIndex = int(j);
    auto &file = m_items[k].files[j];
    file.isSelected = true;
    m_selectedPulseItem = file.audioFileName;
    m_selectedItem = m_items.at(k);
    m_player.play(file.audioFileName);
    m_record.speed = file.title;
    m_record.pulseName = m_items.at(k).title;
    setArtist();
    m_logger.debug(QStringLiteral("👻 PulseViewModel selectAudioFile: ") + chosen.audioFileName
                   + QStringLiteral(" for type: ") + chosen.parendId);
    m_analyticsManager.send(AnalyticEvent::pulseSpeedChanged(chosen.audioFileName, chosen.parendId));
    publish();
    Q_EMIT selectionChanged();
}

void PulseViewModel::select(bool isNext)
{
    if (m_isProcessing || !m_selectedItem)
        return;
    const qsizetype k = presetIndex(m_selectedItem->title);
    if (k < 0)
        return;
    const qsizetype n = m_items.size();
    const qsizetype next = isNext ? (k + 1) % n : (k - 1 + n) % n;
    const PulseItem preset = m_items.at(next);
    m_logger.debug(QStringLiteral("👻 PulseViewModel select(isNext: ") + boolText(isNext) + QStringLiteral("): ")
                   + preset.title);
    m_analyticsManager.send(AnalyticEvent::pulseTypeChanged(preset.title));
    select(preset);
}

void PulseViewModel::setVolume(float volume)
{
    const float old = m_volume;
    m_volume = volume;
    Q_EMIT volumeChanged();
    volumeReaction(old);
}

void PulseViewModel::volumeReaction(float old)
{
    m_logger.debug(QStringLiteral("👻 Volume changed to: %1").arg(double(m_volume)));
    m_player.setVolume(double(m_volume));
    const QString name = m_player.currentAudio().value_or(m_selectedPulseItem);
    if (m_volume > 0) {
        m_record.lastVolume = double(m_volume);
        m_player.canPlay = true;
        if (!name.isEmpty() && m_player.isPaused()) {
            setArtist();
            m_record.startSession();
            setInfo(name);
            m_player.play(name);
        }
    } else {
        m_record.lastVolume = double(old);
        setInfo(name);
        m_record.endSession();
        m_record.reset();
    }
    logVolumeChanges();
}

void PulseViewModel::setInfo(const QString &name)
{
    for (const auto &preset : m_items) {
        for (const auto &file : preset.files) {
            if (file.audioFileName != name)
                continue;
            m_record.speed = file.title;
            m_record.pulseName = preset.title;
            setArtist();
            m_logger.debug(QStringLiteral("👻 PulseViewModel setInfo: ") + file.title + QStringLiteral(" for type: ")
                           + preset.title);
            return;
        }
    }
}

void PulseViewModel::logVolumeChanges()
{
    // Only the last of a burst of changes less than 3.0 s apart is reported.
    m_workItem.startOnce(kVolumeDebounceMs, [this] {
        if (!m_selectedItem || m_selectedPulseItem.isEmpty())
            return;
        m_logger.debug(QStringLiteral("👻 PulseViewModel logVolumeChanges: %1 for type: %2, speed: %3")
                           .arg(double(m_volume))
                           .arg(m_selectedItem->title, m_selectedPulseItem));
        m_analyticsManager.send(
            AnalyticEvent::pulseVolChanged(double(m_volume), m_selectedItem->title, m_selectedPulseItem));
    });
}

void PulseViewModel::beatsPlayerDidStartPlayingAfterPause(const QString &name)
{
    if (m_items.isEmpty())
        presetData();
    setInfo(name);
    m_record.lastVolume = double(m_volume);
    setArtist();
    m_logger.debug(QStringLiteral("👻 PulseViewModel beatsPlayerDidStartPlayingAfterPause: ") + name);
}

} // namespace sv
