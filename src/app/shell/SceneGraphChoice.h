#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace sv {

// Which scene graph back end draws the window. Under a software OpenGL rasteriser every animation
// frame would redraw the whole window on the CPU; Qt Quick's own software renderer repaints only what
// changed, at a small part of the cost. Hardware OpenGL, or a back end the user chose, is kept.
//
// Finding out means creating an OpenGL context, which maps the driver (a software one brings its
// compiler along: tens of megabytes that stay mapped for the rest of the run). So the question is put
// to a short-lived child process of this same program. Its answer is remembered with the identity of
// the graphics driver it came from (see `driverIdentity`): a later launch on the same driver takes the
// remembered answer at once and asks the child again only once the window is up, keeping the new
// answer for the launch after. A launch without a remembered answer for this driver starts the child
// early and reads it just before the first window is made, while the application builds its services
// in the meantime.
class SceneGraphChoice {
public:
    struct Setup {
        // The back end is set already (by the user, or by the offscreen platform): nothing to choose.
        bool fixed = false;
        // The child: this program with the probe argument, unless a test names another.
        QString program;
        QStringList arguments;
        // Where the last answer is kept with the driver it came from; none remembers nothing.
        QString memoryFile;
        // The driver and its version on this desktop.
        QByteArray driver;
        // How long after a remembered answer was taken the child is asked again.
        int recheckDelayMs = 10000;
    };
    // This program as the child, the answer kept in the cache folder, this desktop's driver.
    static Setup defaultSetup();

    explicit SceneGraphChoice(Setup setup);
    SceneGraphChoice(const SceneGraphChoice &) = delete;
    SceneGraphChoice &operator=(const SceneGraphChoice &) = delete;
    ~SceneGraphChoice();

    // The child's side: when `argv` asks for the probe, answers it on standard output and returns the
    // exit code; otherwise returns -1 and the program goes on.
    static int answerProbe(int argc, char **argv);

    // Starts the child, unless the back end is fixed or an answer for this driver is remembered.
    void start();
    // Decides before any window exists, from the remembered answer or else from the child's (waited
    // for, a few seconds at most; without an answer OpenGL is taken to be unusable), and sets the
    // software back end when that is the choice. Returns whether it is.
    bool apply();

    // Whether a renderer's name is that of a software rasteriser; an empty name counts as one.
    static bool isSoftwareRasteriser(const QByteArray &renderer);
    // What identifies the graphics driver this desktop gives a program, and its version: the platform,
    // the display server, the kernel's graphics drivers and the OpenGL libraries' files, and the
    // environment variables that steer their choice. It changes when any of those is updated.
    static QByteArray driverIdentity();

private:
    std::optional<QByteArray> remembered() const;
    void remember(const QByteArray &renderer) const;
    void startProbe();
    QByteArray waitForAnswer();
    void recheck();

    Setup m_setup;
    QProcess m_probe;
    bool m_fixed = false;   // the back end is not ours to choose
    bool m_started = false; // start() ran
    std::optional<QByteArray> m_remembered;
};

} // namespace sv
