#pragma once
#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace vt::test {

// Runs `act` on the modal dialog of type W as soon as it is the active modal widget. Polls,
// because on a loaded machine the dialog may not be up at the first timer tick; gives up after
// about five seconds so that a dialog that never opens fails the test instead of hanging it.
template <typename W>
void onModal(std::function<void(W *)> act)
{
    auto *timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!w && ++*tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (w)
            act(w);
    });
    timer->start();
}

} // namespace vt::test
