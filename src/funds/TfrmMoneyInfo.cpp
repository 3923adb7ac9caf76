/*
 * Shows one row of the 信息统计 table in a read-only dialog. The constructor queries the row by ID and
 * puts its attribute, name and shop in the title and its start and end dates in a label. It then
 * lays out one right-aligned, read-only line edit per funds item, grouped into boxes. valueText
 * reads a shown value back through the edit's object name, which is the item's column name, and
 * returns an empty string for a column it does not know.
 */
#include "TfrmMoneyInfo.h"
#include "framework/Database.h"
#include "framework/Money.h"
#include "framework/widgets/FormHelpers.h"
#include "funds/FundsTotals.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

using namespace vt;

TfrmMoneyInfo::TfrmMoneyInfo(const Database &db, qint64 id, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmMoneyInfo"));
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM 信息统计 WHERE ID=?"), {id});
    const bool found = q.next();
    // When no row matches the ID, every lookup yields a null QVariant, so the dialog still opens,
    // showing empty or zero values.
    auto text = [&](const QString &col) { return found ? q.value(q.record().indexOf(col)) : QVariant(); };
    setWindowTitle(QStringLiteral("统计信息：%1 － %2　统计店面：%3")
                       .arg(text(QStringLiteral("统计属性")).toString(), text(QStringLiteral("统计名称")).toString(),
                            text(QStringLiteral("统计店面")).toString()));
    auto *top = new QVBoxLayout(this);
    auto *period = new QLabel(QStringLiteral("统计期段：%1 至 %2")
                                  .arg(dateText(variantToDate(text(QStringLiteral("开始日期")))),
                                       dateText(variantToDate(text(QStringLiteral("结束日期"))))),
                              this);
    top->addWidget(period);
    auto *grid = new QGridLayout;
    // An item whose group differs from the current one opens a new box, so a group that comes back
    // after another group gets a second box.
    QString group = QStringLiteral("-");
    QGroupBox *box = nullptr;
    QGridLayout *form = nullptr;
    int boxes = 0, row = 0;
    // A default FundsTotals is passed only to get the list of items and their groups; every value
    // comes from the queried row.
    for (const FundsItem &i : fundsItems(FundsTotals{})) {
        if (i.group != group) {
            group = i.group;
            box = new QGroupBox(group.isEmpty() ? QStringLiteral("信息总汇") : group, this);
            form = new QGridLayout(box);
            // Boxes fill a three-column grid row by row: the fourth box (boxes == 3) goes to row
            // 1, column 0.
            grid->addWidget(box, boxes / 3, boxes % 3);
            ++boxes;
            row = 0;
        }
        const QVariant v = text(i.column());
        // Money items are formatted through Money; counts go through countText as doubles.
        auto *e = new QLineEdit(i.money ? Money::fromVariant(v).toString() : countText(v.toDouble()), box);
        e->setObjectName(i.column());
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        form->addWidget(new QLabel(i.name + QStringLiteral("："), box), row, 0);
        form->addWidget(e, row, 1);
        ++row;
    }
    top->addLayout(grid);
    auto *close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    top->addWidget(close, 0, Qt::AlignRight);
    ui::PrepareForm(this);
}

QString TfrmMoneyInfo::valueText(const QString &column) const
{
    const auto *e = findChild<QLineEdit *>(column);
    return e ? e->text() : QString();
}
