#include "designsystem/WindowExposure.h"

#include <QEvent>

namespace sv {

void WindowExposure::setWindow(QWindow *window)
{
    if (window == m_window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (window) {
        window->installEventFilter(this);
        connect(window, &QWindow::visibilityChanged, this, &WindowExposure::update);
    }
    Q_EMIT windowChanged();
    update();
}

bool WindowExposure::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && (event->type() == QEvent::Expose || event->type() == QEvent::Hide ||
                                event->type() == QEvent::Show))
        update();
    return QObject::eventFilter(watched, event);
}

void WindowExposure::update()
{
    const QWindow *window = m_window.data();
    const bool exposed = window && window->isExposed() && window->visibility() != QWindow::Hidden &&
                         window->visibility() != QWindow::Minimized;
    if (exposed == m_exposed)
        return;
    m_exposed = exposed;
    Q_EMIT exposedChanged();
}

} // namespace sv
