#pragma once
#include <QObject>
#include <functional>

namespace vt {

// A list window with a tree leaves one of these as its child: the list base runs it when
// the window shows its rows again, so that categories or levels added since appear.
class TreeRefill : public QObject {
public:
    TreeRefill(QObject *window, std::function<void()> fill) : QObject(window), m_fill(std::move(fill)) {}
    void run() const { m_fill(); }

private:
    std::function<void()> m_fill;
};

} // namespace vt
