#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace sv {

// Event properties: each value is a text (QString) or a number (double), delivered as given.
using AnalyticProperties = QVariantMap;

// What the analytics front needs of the product-analytics client. The client is called from any
// thread; an implementation must be safe for that.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;

    // Starts the client with the project token and its flush interval; every other option stays at
    // its default.
    virtual void initialize(const QString &projectToken, int flushIntervalSeconds) = 0;
    // One event. No properties at all is different from an empty set of properties.
    virtual void track(const QString &name, const std::optional<AnalyticProperties> &properties) = 0;
    // Sets the distinct id for later events and for the user's profile.
    virtual void identify(const QString &distinctId) = 0;
    // Merged into the properties of every later event.
    virtual void registerSuperProperties(const AnalyticProperties &properties) = 0;
    // Set on the user's profile.
    virtual void setProfileProperties(const AnalyticProperties &properties) = 0;
    // Forgets the identity and the registered properties.
    virtual void reset() = 0;
    // Sends the queued events now.
    virtual void flush() = 0;
};

} // namespace sv
