#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace sv {

// A QML timer on the application's clock (so tests can move time by hand). `interval` is in
// milliseconds; a repeating timer fires every interval while running. Changing the interval of a
// running timer restarts it; destroying it cancels a pending firing.
class ClockTimer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool repeat READ repeat WRITE setRepeat NOTIFY repeatChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)

public:
    explicit ClockTimer(QObject *parent = nullptr);
    ~ClockTimer() override;

    int interval() const { return m_interval; }
    void setInterval(int interval);
    bool repeat() const { return m_repeat; }
    void setRepeat(bool repeat);
    bool running() const { return m_running; }
    void setRunning(bool running);

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void restart();

Q_SIGNALS:
    void triggered();
    void intervalChanged();
    void repeatChanged();
    void runningChanged();

private:
    void arm();
    void fire();

    std::unique_ptr<platform::Timer> m_timer;
    int m_interval = 1000;
    bool m_repeat = false;
    bool m_running = false;
};

} // namespace sv
