#pragma once
#include <QDialog>

class QListWidget;
namespace vt { class TDM; }

// "系统初始化": the tables that may be emptied, all ticked; 确定 empties the ticked ones.
class TfrmSysDataInitialization : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSysDataInitialization(vt::TDM &dm, QWidget *parent = nullptr);
    QListWidget *list() const { return m_list; }

private:
    void setAll(int mode);   // 0 untick, 1 tick, 2 invert
    void run();

    vt::TDM &m_dm;
    QListWidget *m_list;
};
