#pragma once
#include "framework/Database.h"
#include "framework/Money.h"
#include <QString>

namespace vt::test {

struct GoodsSeed {
    QString number;
    QString name;
    QString barcode;
    QString auxBarcode;
    QString pinyin;
    bool cancelled = false;
    QString price = QStringLiteral("0");
};

// One row of 商品档案 with the fields a lookup or a label reads; NULL where a text is null.
inline void addGoods(Database &db, const GoodsSeed &g)
{
    auto text = [](const QString &s) { return s.isNull() ? QVariant() : QVariant(s); };
    db.run(QStringLiteral("INSERT INTO 商品档案 (编号,名称,条形码,辅助条码,拼音简码,属性,类型,零售价,进货价,最低售价,库存数量,"
                          "是否参与积分,是否参与打折,是否参与计次,是否注销,登记日期,操作员) "
                          "VALUES (?,?,?,?,?,'普通商品','食品',?,0,0,0,?,?,?,?,'2024-01-02','系统管理员')"),
           {text(g.number), text(g.name), text(g.barcode), text(g.auxBarcode), text(g.pinyin),
            Money::parse(g.price).value_or(Money()).toVariant(), true, true, false, g.cancelled});
}

} // namespace vt::test
