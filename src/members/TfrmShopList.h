#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;
namespace vt { class Database; }

// "连锁/加盟店面信息列表": picks a shop of 店面信息; number() is its 编号 (empty when
// the operator cancelled).
class TfrmShopList : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShopList(const vt::Database &db, QWidget *parent = nullptr);
    QString number() const { return m_number; }
    QTableWidget *grid() const { return m_grid; }
    QLineEdit *filterEdit() const { return m_filter; }

    // Opens the list modally under `anchor`; the chosen 编号 or "".
    static QString pick(const vt::Database &db, QWidget *anchor);

private:
    void fill();
    void choose();

    const vt::Database &m_db;
    QLineEdit *m_filter;
    QTableWidget *m_grid;
    QPushButton *m_ok;
    QString m_number;
};
