#pragma once

// Counts the requests the calling thread's network access manager makes, as it makes them: each reply
// becomes a child of the manager when the request goes out. A request that was never made is then
// told at once, without waiting for one that might still arrive.

#include "platform/NetworkAccess.h"

#include <QChildEvent>
#include <QNetworkAccessManager>
#include <QObject>

#include <functional>

namespace sv::test {

class RequestCounter : public QObject {
public:
    // `onCount`, when given, is called after each request counted.
    explicit RequestCounter(std::function<void()> onCount = {})
        : m_manager(&platform::networkAccess()), m_onCount(std::move(onCount))
    {
        m_manager->installEventFilter(this);
    }

    int count() const { return m_count; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_manager && event->type() == QEvent::ChildAdded) {
            ++m_count;
            if (m_onCount)
                m_onCount();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QNetworkAccessManager *m_manager;
    std::function<void()> m_onCount;
    int m_count = 0;
};

} // namespace sv::test
