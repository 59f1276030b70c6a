#pragma once

#include <QProcess>

namespace sv {

// Which scene graph back end draws the window. Under a software OpenGL rasteriser every animation
// frame would redraw the whole window on the CPU; Qt Quick's own software renderer repaints only what
// changed, at a small part of the cost. Hardware OpenGL, or a back end the user chose, is kept.
//
// Finding out means creating an OpenGL context, which maps the driver (a software one brings its
// compiler along: tens of megabytes that stay mapped for the rest of the run). So the question is put
// to a short-lived child process of this same program, started early and read just before the first
// window is made, while the application builds its services in the meantime.
class SceneGraphChoice {
public:
    // The child's side: when `argv` asks for the probe, answers it on standard output and returns the
    // exit code; otherwise returns -1 and the program goes on.
    static int answerProbe(int argc, char **argv);

    // Starts the child, unless the choice is already made (a back end set by the user, or the offscreen
    // platform).
    void start();
    // Waits for the child's answer (a few seconds at most) and sets the back end before any window
    // exists. Without an answer, OpenGL is taken to be unusable and the software renderer is used.
    void apply();

    // Whether a renderer's name is that of a software rasteriser; an empty name counts as one.
    static bool isSoftwareRasteriser(const QByteArray &renderer);

private:
    QProcess m_probe;
    bool m_started = false;
};

} // namespace sv
