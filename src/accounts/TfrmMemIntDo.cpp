/*
 * Builds the points-for-gift window on MemberActionWindow. A member is found through the frame,
 * checked and confirmed by password, and then the operator enters the points to deduct and may
 * look up one article, either from the entry text or through a picker. lookUpGift resolves the
 * entry to one article number through TfrmInfoSel, and takeGift loads and checks that article's
 * row and fills the shown-only gift fields. m_gift carries the chosen article from there to act.
 * act sends the member number, points text, m_gift.number and remark to GivePointsGift and moves
 * focus according to the field that failed.
 */
#include "TfrmMemIntDo.h"
#include "accounts/CountTopUp.h"
#include "accounts/TopUp.h"
#include "app/TDM.h"
#include "framework/Database.h"
#include "framework/Dialect.h"
#include "framework/widgets/Messages.h"
#include "stock/GoodsLookup.h"
#include "stock/TfrmInfoSel.h"
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>

using namespace vt;

TfrmMemIntDo::TfrmMemIntDo(TDM &dm, QWidget *parent)
    : MemberActionWindow(dm, QStringLiteral("TfrmMemIntDo"), QStringLiteral("会员积分送礼"), parent)
{
    buildFrame(kPointsGiftPickCondition);
    QGroupBox *box = buildBox(QStringLiteral("积分送礼信息"));
    addDateAndOperator(QStringLiteral("操作日期:"), 0, 0, 0, 1);
    m_before = addField(QStringLiteral("原 积 分:"), QStringLiteral("pointsBefore"), 1, 0, true);
    m_points = addField(QStringLiteral("减少积分:"), QStringLiteral("points"), 1, 1, true);
    m_remark = addField(QStringLiteral("备　　注:"), QStringLiteral("remark"), 2, 0, true, 3);
    auto *giftLabel = new QLabel(QStringLiteral(">>赠送商品【F3】："), box);
    m_giftEntry = new QLineEdit(box);
    m_giftEntry->setObjectName(QStringLiteral("giftEntry"));
    m_giftEntry->setPlaceholderText(QStringLiteral("[回车/扫描]"));
    giftLabel->setBuddy(m_giftEntry);
    m_giftPick = new QToolButton(box);
    m_giftPick->setObjectName(QStringLiteral("giftPick"));
    m_giftPick->setText(QStringLiteral("…"));
    m_giftPick->setToolTip(QStringLiteral("选择赠送商品"));
    auto *entryRow = new QHBoxLayout;
    entryRow->addWidget(m_giftEntry, 1);
    entryRow->addWidget(m_giftPick);
    // The gift entry and its picker share row 3 and span columns 1 to 3, between the points row
    // and the article details.
    m_grid->addWidget(giftLabel, 3, 0, Qt::AlignRight);
    m_grid->addLayout(entryRow, 3, 1, 1, 3);
    m_number = addField(QStringLiteral("商品编号:"), QStringLiteral("giftNumber"), 4, 0, true);
    m_barcode = addField(QStringLiteral("条 形 码:"), QStringLiteral("giftBarcode"), 4, 1, true);
    m_aux = addField(QStringLiteral("辅助条码:"), QStringLiteral("giftAux"), 5, 0, true);
    m_name = addField(QStringLiteral("商品名称:"), QStringLiteral("giftName"), 5, 1, true);
    // These fields are filled by code only; with no focus, Tab moves only between the editable
    // fields.
    for (QLineEdit *e : {m_before, m_number, m_barcode, m_aux, m_name})
        e->setFocusPolicy(Qt::NoFocus);
    for (QLineEdit *e : {m_before, m_points})
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    f3->setContext(Qt::WidgetWithChildrenShortcut);
    // F3 jumps to the gift entry only while that entry is editable.
    connect(f3, &QShortcut::activated, this, [this] {
        if (!m_giftEntry->isReadOnly())
            focusEdit(m_giftEntry);
    });
    connect(m_giftEntry, &QLineEdit::returnPressed, this, &TfrmMemIntDo::lookUpGift);
    connect(m_giftPick, &QToolButton::clicked, this, &TfrmMemIntDo::pickGift);
    // The field list is the same three fields that setEditable toggles.
    finish(QStringLiteral("确定(&O)"), QStringLiteral("ok"), false, QSize(760, 520), {m_points, m_remark, m_giftEntry}, true);
}

void TfrmMemIntDo::setEditable(bool editable)
{
    makeEditable({m_points, m_remark, m_giftEntry}, editable);
    m_giftPick->setEnabled(editable);
    // Opening for a member stops here. Only closing resets the values, so the next member starts
    // with today's date, zero points and no gift.
    if (editable)
        return;
    m_date->setText(dateText(QDate::currentDate()));
    m_before->setText(QStringLiteral("0"));
    m_points->setText(QStringLiteral("0"));
    m_remark->clear();
    m_giftEntry->clear();
    clearGift();
}

void TfrmMemIntDo::clearGift()
{
    // An empty GiftArticle means no gift, so act then sends an empty goods number.
    m_gift = {};
    for (QLineEdit *e : {m_number, m_barcode, m_aux, m_name})
        e->clear();
}

void TfrmMemIntDo::memberFound(const MemberRow &row)
{
    // The member is checked before the password is asked, and the debt notice is shown only after
    // both pass.
    const OpResult check = CheckGiftMember(row);
    if (!check) {
        refuse(check.message);
        return;
    }
    if (!m_frame->askPassword(row)) {
        // A refused password lets the member go without filling any field.
        release();
        return;
    }
    const QString notice = TopUpDebtNotice(row);
    if (!notice.isEmpty())
        ui::showInfo(this, notice);
    // Shows the member's current 积分 through ShortNumber, then passes the row to the base with
    // take.
    m_before->setText(ShortNumber(row.value(QStringLiteral("积分")).toDouble()));
    take(row, m_points);
}

void TfrmMemIntDo::takeGift(const QString &number)
{
    try {
        // Copies the first matching row into a map keyed by column name; when nothing matches, the
        // map stays empty.
        QSqlQuery q = m_dm.db().run(QStringLiteral("SELECT * FROM 商品档案 WHERE 编号=?"), {number});
        QVariantMap row;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                row.insert(q.record().fieldName(i), q.value(i));
        const OpResult ok = CheckGiftArticle(row);
        if (!ok) {
            ui::showError(this, ok.message);
            // Only a missing article clears the earlier choice. An article that is found but
            // refused leaves the previous gift in place.
            if (row.isEmpty())
                clearGift();
            focusEdit(m_giftEntry);
            return;
        }
        // m_gift is replaced only after the check passes, so act never sees a refused article.
        m_gift = GiftArticle::from(row);
        // A NULL column leaves what the field showed.
        const std::pair<QLineEdit *, const char *> shown[] = {
            {m_number, "编号"}, {m_barcode, "条形码"}, {m_aux, "辅助条码"}, {m_name, "名称"}};
        for (const auto &[edit, column] : shown) {
            const QVariant v = row.value(QString::fromUtf8(column));
            if (!v.isNull())
                edit->setText(v.toString().trimmed());
        }
        // Focus moves to the OK button, so the operator can confirm next.
        m_action->setFocus();
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmMemIntDo::lookUpGift()
{
    const QString text = m_giftEntry->text().trimmed();
    if (text.isEmpty()) {
        ui::showError(this, kMsgGiftEntryEmpty);
        return;
    }
    try {
        bool found = false;
        // oneOf reports through found whether anything matched. A match that still yields an empty
        // number leaves everything unchanged, because takeGift runs only for a non-empty number.
        const QString number = TfrmInfoSel::oneOf(m_dm, FindGoodsSql(m_dm, text), m_giftEntry, &found);
        if (!found) {
            ui::showError(this, kMsgGiftGoodsNotFound);
            clearGift();
            return;
        }
        if (!number.isEmpty())
            takeGift(number);
    } catch (const DbError &e) {
        ui::showError(this, e.message());
    }
}

void TfrmMemIntDo::pickGift()
{
    // Cancelling the picker gives an empty number and changes nothing. Otherwise the number goes
    // through the same lookup as typed text.
    const QString number = TfrmInfoSel::firstNumber(TfrmInfoSel::pick(m_dm, GoodsQuery(), m_giftPick));
    if (number.isEmpty())
        return;
    m_giftEntry->setText(number);
    lookUpGift();
}

void TfrmMemIntDo::act()
{
    // Without a member, nothing is sent.
    if (!m_frame->hasMember())
        return;
    PointsGiftRequest req;
    req.memberNumber = m_frame->member().value(QStringLiteral("编号")).toString();
    // The points are passed as the raw field text; GivePointsGift reports which field failed.
    req.points = m_points->text();
    req.goodsNumber = m_gift.number;
    req.remark = m_remark->text();
    const PointsGiftResult r = GivePointsGift(m_dm, req);
    if (!r) {
        ui::showError(this, r.status.message);
        // A failure on the member field releases the member, so a new one must be found before
        // trying again.
        if (r.status.field == kGiftFieldPoints)
            focusEdit(m_points);
        else if (r.status.field == kGiftFieldGoods)
            focusEdit(m_giftEntry);
        else if (r.status.field == kGiftFieldMember)
            release();
        return;
    }
    ui::showInfo(this, QStringLiteral("操作完成"));
    release();
}
