#pragma once

// Help and support: eight rows that send their event and open a web page of the build's settings in
// the listener's browser, and the reset of the download cache, marked done for 3 seconds after each
// tap. Main thread only.

#include "appcore/ScreenServices.h"
#include "platform/SettingKeys.h"

#include "platform/Clock.h"
#include "services/telemetry/AnalyticManager.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace sv {

class AccountDesktop;
class LayerManager;
class SonvaleRepository;

class AccountHelpAndSupportViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isFinishedResetCache READ isFinishedResetCache NOTIFY isFinishedResetCacheChanged)
public:
    enum class Link {
        WriteAReview,
        ReportABug,
        SuggestAnIdea,
        HelpCenter,
        FollowUs,
        ContactSupport,
        TermsOfService,
        PrivacyPolicy,
    };
    Q_ENUM(Link)

    static constexpr int kCheckmarkMs = 3000;

    explicit AccountHelpAndSupportViewModel(QObject *parent = nullptr);
    explicit AccountHelpAndSupportViewModel(const ScreenServices &services, QObject *parent = nullptr);
    ~AccountHelpAndSupportViewModel() override;

    bool isFinishedResetCache() const { return m_isFinishedResetCache; }

    // The build setting a link row opens.
    static settings::BuildKey<QUrl> settingKey(Link link);
    QUrl address(Link link) const;

    // Sends the row's event, then opens its address.
    Q_INVOKABLE void open(sv::AccountHelpAndSupportViewModel::Link link);
    // The reset row: the event "reset_cache", the reset, and the checkmark from now for 3 seconds.
    Q_INVOKABLE void resetCacheTapped();
    // Keeps only the first selected layer's files in the cache (none without a selection).
    void resetCache();

Q_SIGNALS:
    void isFinishedResetCacheChanged();

private:
    void setIsFinishedResetCache(bool value);

    const platform::BuildSettings &m_buildSettings;
    SonvaleRepository &m_sonvale;
    LayerManager &m_layerManager;
    AccountDesktop &m_desktop;
    AnalyticManager m_analytics;
    bool m_isFinishedResetCache = false;
    // One clearing of the mark for every tap, each 3 seconds after its own tap.
    std::vector<std::unique_ptr<platform::Timer>> m_clearings;
};

} // namespace sv
