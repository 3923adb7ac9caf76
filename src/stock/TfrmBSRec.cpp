/*
 * A list window over the 商品报损 table. listConfig supplies the columns, sort order, sums and report
 * layout, and the base list loads and pages the rows. Adding opens the TfrmBS dialog modally, and
 * modifying asks for a new quantity and passes it to CorrectDamage. After a booking, PostFlag is
 * set to "C" and the list reloads; afterLoad then enables the actions according to the write right
 * and whether any rows are shown.
 */
#include "TfrmBSRec.h"
#include "TfrmBS.h"
#include "app/TDM.h"
#include "framework/PageShow.h"
#include "framework/ReportLayout.h"
#include "framework/widgets/Messages.h"
#include "stock/StockDocuments.h"
#include <QAction>
#include <QInputDialog>
#include <QShortcut>
#include <QToolBar>

using namespace vt;

ListConfig TfrmBSRec::listConfig()
{
    ListConfig c;
    c.table = QStringLiteral("商品报损");
    c.fields = QStringLiteral("ID,店号,商品编号,商品条形码,商品辅助条码,商品名称,商品属性,商品类型,报损数量,进货价,损失金额,报损日期,操作员");
    c.order = QStringLiteral("报损日期 desc, ID desc");
    c.todayColumn = QStringLiteral("报损日期");
    c.sumItems = {QStringLiteral("报损数量"), QStringLiteral("损失金额")};
    c.sumLabels = {QStringLiteral("报损总数:"), QStringLiteral("报损总额:")};
    c.title = QStringLiteral("商品库存报损信息");
    c.reportFields = {QStringLiteral("商品编号"), QStringLiteral("商品名称"), QStringLiteral("报损数量"), QStringLiteral("进货价"),
                      QStringLiteral("损失金额"), QStringLiteral("报损日期"), QStringLiteral("操作员")};
    // Only the quantity and loss-amount columns of the printed report get a total.
    c.adjustReport = [](ReportLayout &l) {
        for (ReportColumn &col : l.columns)
            col.total = col.field == QStringLiteral("报损数量") || col.field == QStringLiteral("损失金额");
    };
    return c;
}

TfrmBSRec::TfrmBSRec(TDM &dm, QWidget *parent)
    : TfrmListBase(dm.db(), dm.folder().paramDir(), listConfig(), parent), m_dm(dm)
{
    setObjectName(QStringLiteral("TfrmBSRec"));
    setWindowTitle(QStringLiteral("商品报损管理"));
    setPageSize(dm.params.Pagesize);
    m_add = addAction(QStringLiteral(" 报损 "), [this] { addLines(); });
    m_modify = addAction(QStringLiteral(" 修改 "), [this] { modifyCurrent(); });
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);
    afterLoad();
}

void TfrmBSRec::afterLoad()
{
    // The constructor calls this again once both actions exist, so any earlier call does nothing.
    if (!m_modify)
        return;
    const bool rows = pages().model()->rowCount() > 0;
    const bool canWrite = m_dm.HasRight(kDamageWriteRight);
    m_add->setEnabled(canWrite);
    m_modify->setEnabled(rows && canWrite);
    // Export and print need rows but no write right; each action is looked up by object name in
    // the toolbar and skipped if it is absent.
    for (const char *name : {"actExcel", "actPrint"})
        if (QAction *a = toolBar()->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(rows);
}

void TfrmBSRec::addLines()
{
    if (!m_add->isVisible() || !m_add->isEnabled())
        return;
    TfrmBS dlg(m_dm, this);
    dlg.exec();
    // The list reloads only when PostFlag reads "P" after the dialog closes, and the flag is then
    // set to "C".
    if (m_dm.PostFlag == QStringLiteral("P")) {
        m_dm.PostFlag = QStringLiteral("C");
        reload();
    }
}

void TfrmBSRec::openRow(int row)
{
    if (row >= 0)
        modifyCurrent();
}

void TfrmBSRec::modifyCurrent()
{
    if (!m_modify->isVisible() || !m_modify->isEnabled() || currentRow() < 0)
        return;
    // The stored quantity is rounded to a whole number for both the prompt text and the preset
    // answer.
    const QString old = QString::number(qRound64(currentValue(QStringLiteral("报损数量")).toDouble()));
    bool ok = false;
    const QString answer = QInputDialog::getText(this, QStringLiteral("修改报损数量"),
                                                 QStringLiteral("原来的报损数量为") + old +
                                                     QStringLiteral("\n请输入你的修改后的报损数量"),
                                                 QLineEdit::Normal, old, &ok);
    if (ok)
        correctCurrent(answer);
}

void TfrmBSRec::correctCurrent(const QString &answer)
{
    // A blank answer is dropped without any message.
    if (answer.trimmed().isEmpty() || currentRow() < 0)
        return;
    const OpResult r = CorrectDamage(m_dm, currentValue(QStringLiteral("ID")).toLongLong(), answer);
    if (!r.ok) {
        ui::showWarning(this, r.message);
        return;
    }
    m_dm.PostFlag = QStringLiteral("C");
    reload();
}
