#pragma once
#include <QWidget>

class QTabWidget;
class QTableWidget;
namespace vt { class TDM; }

// "销售分类打折信息": the discount rate of each goods category, one tab per attribute. Only
// the rate is edited; each change is stored as it is made, and a refused rate goes back
// to the one stored.
class TfrmSaleClassAbateParam : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSaleClassAbateParam(vt::TDM &dm, QWidget *parent = nullptr);

    QTableWidget *grid(int tab) const;
    void reload();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTableWidget *makeGrid(const QString &attribute);
    void fill(QTableWidget *grid, const QString &attribute);
    void rateEdited(QTableWidget *grid, int row, int column);

    vt::TDM &m_dm;
    QTabWidget *m_tabs;
    QList<QTableWidget *> m_grids;
    bool m_filling = false;
};
