#pragma once
#include "FirstStart.h"
#include <QList>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
namespace vt { class CommandHost; }

// The first-start checklist: what a new shop sets up, each with a button that opens its
// window and a tick once it is done. It refreshes its ticks whenever the cashier comes
// back to it; "不再自动显示" keeps it from opening at start (the help menu still opens it).
class TfrmFirstStart : public QWidget {
    Q_OBJECT
public:
    TfrmFirstStart(vt::CommandHost &host, QWidget *parent = nullptr);
    void refresh();
    const QList<vt::FirstStartItem> &items() const { return m_items; }
    QPushButton *openButton(int row) const { return m_open.value(row); }
    QCheckBox *dismissBox() const { return m_dismiss; }

private:
    vt::CommandHost &m_host;
    QList<vt::FirstStartItem> m_items;
    QList<QLabel *> m_ticks;
    QList<QPushButton *> m_open;
    QLabel *m_summary = nullptr;
    QCheckBox *m_dismiss = nullptr;
};
