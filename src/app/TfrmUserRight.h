#pragma once
#include "app/Operators.h"
#include <QDialog>
#include <QMap>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
namespace vt { class TDM; }

// The rights types window ("操作权限设置"): one check box per right.
class TfrmUserRight : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Browse, Adding, Modifying };
    explicit TfrmUserRight(vt::TDM &dm, QWidget *parent = nullptr);
    Mode mode() const { return m_mode; }
    QCheckBox *checkBox(const QString &column) const { return m_checks.value(column); }

    void add();
    void modify();
    void remove();
    bool save();
    void cancel();
    void setAll(bool on);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void reload(int selectId = 0);
    void showCurrent();
    void setMode(Mode m);
    int currentId() const;

    vt::TDM &m_dm;
    Mode m_mode = Mode::Browse;
    QList<vt::RightsTypeRow> m_rows;
    QTableWidget *m_grid;
    QLineEdit *m_name;
    QMap<QString, QCheckBox *> m_checks;
    QPushButton *m_all;
    QPushButton *m_none;
    QLabel *m_status;
    QAction *m_add;
    QAction *m_modify;
    QAction *m_delete;
    QAction *m_save;
    QAction *m_cancel;
    QAction *m_exit;
};
