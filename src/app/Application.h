#pragma once

#include <QObject>

#include <memory>

namespace sv {

class DebounceManager;

// The application object: owns the start-up of every part of the system and the run loop.
class Application final : public QObject {
    Q_OBJECT
public:
    Application();
    ~Application() override;

    // Runs the application until it quits; returns the exit code.
    int run(int argc, char **argv);

    // The application-wide debounce (2.0 s) handed to every screen.
    DebounceManager &debounce() { return *m_debounce; }

private:
    std::unique_ptr<DebounceManager> m_debounce;
};

} // namespace sv
