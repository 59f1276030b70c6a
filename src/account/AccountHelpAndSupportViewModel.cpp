#include "account/AccountHelpAndSupportViewModel.h"

#include "account/AccountDesktop.h"
#include "platform/BuildSettings.h"
#include "platform/Installed.h"
#include "playback/LayerManager.h"
#include "services/repository/SonvaleRepository.h"

#include <algorithm>
#include <optional>

namespace sv {

namespace {

AnalyticEvent eventOf(AccountHelpAndSupportViewModel::Link link)
{
    using Link = AccountHelpAndSupportViewModel::Link;
    switch (link) {
    case Link::WriteAReview:
        return AnalyticEvent::writeAReview;
    case Link::ReportABug:
        return AnalyticEvent::reportABug;
    case Link::SuggestAnIdea:
        return AnalyticEvent::suggestAnIdea;
    case Link::HelpCenter:
        return AnalyticEvent::helpCenter;
    case Link::FollowUs:
        return AnalyticEvent::followUs;
    case Link::ContactSupport:
        return AnalyticEvent::helpContactSupport;
    case Link::TermsOfService:
        return AnalyticEvent::termsOfService;
    case Link::PrivacyPolicy:
        return AnalyticEvent::privacyPolicy;
    }
    return AnalyticEvent::helpCenter;
}

} // namespace

AccountHelpAndSupportViewModel::AccountHelpAndSupportViewModel(QObject *parent)
    : AccountHelpAndSupportViewModel(ScreenServices::installed(), parent)
{
}

AccountHelpAndSupportViewModel::AccountHelpAndSupportViewModel(const ScreenServices &services, QObject *parent)
    : QObject(parent),
      m_buildSettings(platform::required(services.buildSettings, "the build settings")),
      m_sonvale(platform::required(services.repository, "the backend")),
      m_layerManager(platform::required(services.layer, "the layer manager")),
      m_desktop(platform::required(services.desktop, "the desktop"))
{
}

AccountHelpAndSupportViewModel::~AccountHelpAndSupportViewModel() = default;

settings::BuildKey<QUrl> AccountHelpAndSupportViewModel::settingKey(Link link)
{
    using namespace settings::build;
    switch (link) {
    case Link::WriteAReview:
        return reviewUrl;
    case Link::ReportABug:
    case Link::SuggestAnIdea:
        return feedbackUrl;
    case Link::HelpCenter:
    case Link::ContactSupport:
        return helpUrl;
    case Link::FollowUs:
        return socialUrl;
    case Link::TermsOfService:
        return termsUrl;
    case Link::PrivacyPolicy:
        return privacyUrl;
    }
    return {"", ""}; // no link: no address
}

QUrl AccountHelpAndSupportViewModel::address(Link link) const
{
    return m_buildSettings.value(settingKey(link));
}

void AccountHelpAndSupportViewModel::open(Link link)
{
    m_analytics.send(eventOf(link));
    m_desktop.openUrl(address(link));
}

void AccountHelpAndSupportViewModel::setIsFinishedResetCache(bool value)
{
    if (m_isFinishedResetCache == value)
        return;
    m_isFinishedResetCache = value;
    Q_EMIT isFinishedResetCacheChanged();
}

void AccountHelpAndSupportViewModel::resetCacheTapped()
{
    m_analytics.send(AnalyticEvent::resetCache);
    resetCache();
    setIsFinishedResetCache(true);
    auto timer = std::make_unique<platform::Timer>();
    platform::Timer *raw = timer.get();
    m_clearings.push_back(std::move(timer));
    raw->startOnce(kCheckmarkMs, [this, raw] {
        setIsFinishedResetCache(false);
        // The timer is still running its callback: it goes on a later turn.
        QMetaObject::invokeMethod(
            this,
            [this, raw] {
                std::erase_if(m_clearings, [raw](const auto &t) { return t.get() == raw; });
            },
            Qt::QueuedConnection);
    });
}

void AccountHelpAndSupportViewModel::resetCache()
{
    const auto &selected = m_layerManager.selectedLayerModels();
    const std::optional<qint64> kept = selected.isEmpty() ? std::nullopt : std::optional<qint64>(selected.first().id);
    m_layerManager.updateCachedLayerIds(kept);
    m_sonvale.clearCache(kept);
}

} // namespace sv
