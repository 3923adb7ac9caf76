#pragma once
#include "members/Levels.h"
#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QTableWidget;
namespace vt { class TDM; }

// The member levels ("会员级别"): name, points band and discount rate of each level.
class TfrmQD : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Browse, Adding, Modifying };
    explicit TfrmQD(vt::TDM &dm, QWidget *parent = nullptr);
    Mode mode() const { return m_mode; }

    void add();
    void modify();
    void remove();
    bool save();
    void cancel();

private:
    void reload(qint64 selectId = 0);
    void showCurrent();
    void setMode(Mode m);
    const vt::LevelRow *current() const;
    QLineEdit *field(const QString &column) const;

    vt::TDM &m_dm;
    Mode m_mode = Mode::Browse;
    QString m_oldName;
    QList<vt::LevelRow> m_rows;
    QTableWidget *m_grid;
    QLineEdit *m_name;
    QLineEdit *m_lower;
    QLineEdit *m_upper;
    QLineEdit *m_rate;
    QLabel *m_status;
    QAction *m_add;
    QAction *m_modify;
    QAction *m_delete;
    QAction *m_save;
    QAction *m_cancel;
    QAction *m_exit;
};
