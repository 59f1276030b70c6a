#pragma once

#include <QObject>

#include <memory>

namespace sv {

class CompositionRoot;
class DebounceManager;
class HandOverInbox;

// The application object: owns the start-up of every part of the system and the run loop.
class Application final : public QObject {
    Q_OBJECT
public:
    Application();
    ~Application() override;

    // Runs the application until it quits; returns the exit code.
    int run(int argc, char **argv);

private:
    std::unique_ptr<HandOverInbox> m_handOvers; // outlives the root, which delivers from it
    std::unique_ptr<CompositionRoot> m_root;
};

} // namespace sv
