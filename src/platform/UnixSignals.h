#pragma once

#include <QObject>

class QSocketNotifier;

namespace sv::platform {

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the main thread.
class UnixSignals final : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(QObject *parent = nullptr);
    ~UnixSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace sv::platform
