#pragma once
#include "app/Operators.h"
#include <QDialog>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;
namespace vt { class TDM; }

// The operators window ("管理员设置"). The password column is never shown; a new
// operator's password is asked in TfrmUserSn when the row is saved.
class TfrmUserClass : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Browse, Adding, Modifying };
    explicit TfrmUserClass(vt::TDM &dm, QWidget *parent = nullptr);
    Mode mode() const { return m_mode; }

    void add();
    void modify();
    void remove();
    bool save();
    void cancel();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void reload(int selectId = 0);
    void fillRightsTypes();
    void showCurrent();
    void setMode(Mode m);
    int currentId() const;
    QWidget *field(const QString &name) const;

    vt::TDM &m_dm;
    Mode m_mode = Mode::Browse;
    QList<vt::OperatorRow> m_rows;
    QTableWidget *m_grid;
    QLineEdit *m_number;
    QLineEdit *m_name;
    QComboBox *m_rights;
    QLabel *m_status;
    QAction *m_add;
    QAction *m_modify;
    QAction *m_delete;
    QAction *m_save;
    QAction *m_cancel;
    QAction *m_exit;
};
