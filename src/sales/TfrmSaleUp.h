#pragma once
#include "sales/ParkedTickets.h"
#include <QDialog>

class QPushButton;
class QSqlQuery;
class QStandardItemModel;
class QTableView;

namespace vt {
class TDM;
}

// "销售挂单信息": today's open parked sale tickets above, the lines of the current one
// below. "确定" (or a double click) hands back the ticket's number; the caller fetches it,
// which claims it. Tickets of earlier days are marked expired when the window opens.
class TfrmSaleUp : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSaleUp(vt::TDM &dm, QWidget *parent = nullptr) : TfrmSaleUp(dm, vt::ParkKind::Sale, parent) {}

    // The number picked, or empty when cancelled.
    QString number() const { return m_number; }
    QTableView *ticketView() const { return m_tickets; }
    QTableView *lineView() const { return m_lines; }
    QPushButton *okButton() const { return m_ok; }

    // Opens the window for `kind` modally; the number picked or empty.
    static QString pick(vt::TDM &dm, vt::ParkKind kind, QWidget *parent);
    // Fills `model` with the rows of `q`, leaving out the columns in `skip` (the sale
    // windows' small detail grids).
    static void fillModel(QStandardItemModel *model, QSqlQuery &q, const QStringList &skip);

protected:
    TfrmSaleUp(vt::TDM &dm, vt::ParkKind kind, QWidget *parent);

private:
    void load();
    void showLines();
    void confirm();

    vt::TDM &m_dm;
    vt::ParkKind m_kind;
    QString m_number;
    QStandardItemModel *m_ticketModel = nullptr;
    QStandardItemModel *m_lineModel = nullptr;
    QTableView *m_tickets = nullptr;
    QTableView *m_lines = nullptr;
    QPushButton *m_ok = nullptr;
};

// "销售退货挂单信息": the same for parked return tickets.
class TfrmSaleBackUp : public TfrmSaleUp {
    Q_OBJECT
public:
    explicit TfrmSaleBackUp(vt::TDM &dm, QWidget *parent = nullptr) : TfrmSaleUp(dm, vt::ParkKind::Return, parent) {}
};
