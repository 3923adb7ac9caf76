/*
 * Makes repeatable shop data from a seed and a row index. Each value comes from a generator seeded
 * by rowRng(seed, i), so row i gets the same name, card or number whoever asks and in any order.
 * insertShopMembers and insertShopGoods walk the indexes in a seeded random order. They run one
 * prepared statement per row, with fixed values for the other columns. The text helpers let
 * callers rebuild any row's values without reading the database.
 */
#include "ShopData.h"
#include <QRandomGenerator>
#include <QSqlQuery>
#include <algorithm>
#include <numeric>
#include <vector>

namespace vt::bench {

namespace {

// The commonest surnames with their share in tenths of a percent (rounded census figures);
// the rest of the population falls on the tail list evenly.
struct Surname {
    // share is in tenths of a percent, drawn against a number from 0 to 999.
    const char *name;
    int share;
};
const Surname kSurnames[] = {
    {"王", 71}, {"李", 70}, {"张", 67}, {"刘", 54}, {"陈", 45}, {"杨", 31}, {"黄", 22}, {"赵", 21}, {"吴", 20},
    {"周", 19}, {"徐", 16}, {"孙", 15}, {"马", 15}, {"朱", 14}, {"胡", 13}, {"郭", 12}, {"何", 12}, {"高", 11},
    {"林", 11}, {"罗", 10}, {"郑", 10}, {"梁", 9},  {"谢", 8},  {"宋", 7},  {"唐", 7},  {"许", 7},  {"韩", 7},
    {"冯", 7},  {"邓", 7},  {"曹", 6},  {"彭", 6},  {"曾", 6},  {"肖", 6},  {"田", 6},  {"董", 6},  {"袁", 5},
    {"潘", 5},  {"于", 5},  {"蒋", 5},  {"蔡", 5},  {"余", 5},  {"杜", 5},  {"叶", 5},  {"程", 5},  {"苏", 4},
    {"魏", 4},  {"吕", 4},  {"丁", 4},  {"任", 4},  {"沈", 4},
};
const char kTail[] = "姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤欧阳上官司马";
const char kGiven[] = "伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚桂华建国志红玉兰飞鹏辉宇浩然梓涵子轩欣怡雨晨思博文俊海燕丹亮婷雪琳晶春梅鑫";
// Three-digit mobile prefixes; a card is one of these and eight digits, 11 in all.
const char *const kCarriers[] = {"130", "131", "132", "133", "135", "136", "137", "138", "139", "150", "151", "152",
                                 "155", "156", "157", "158", "159", "166", "177", "180", "181", "182", "183", "185",
                                 "186", "187", "188", "189", "191", "198", "199"};

// Draws r in 0..999. Below the summed shares it walks the running sum to the first surname whose
// total passes r: r = 100 passes 王 at 71 and lands on 李 at 141. Otherwise it takes one tail
// character uniformly.
QString pickSurname(QRandomGenerator &rng)
{
    static const int total = std::accumulate(std::begin(kSurnames), std::end(kSurnames), 0,
                                             [](int s, const Surname &n) { return s + n.share; });
    static const QString tail = QString::fromUtf8(kTail);
    // The listed surnames cover about 53% of people; the rest share the tail.
    const int r = int(rng.bounded(1000));
    if (r < total) {
        int acc = 0;
        for (const Surname &s : kSurnames)
            if ((acc += s.share) > r)
                return QString::fromUtf8(s.name);
    }
    return tail.at(int(rng.bounded(tail.size())));
}

// Mixes seed and index into one generator seed, so each row has its own stream whatever order rows
// are made in.
QRandomGenerator rowRng(quint32 seed, int i)
{
    return QRandomGenerator(seed * 2654435761u ^ quint32(i) * 40503u);
}

// A seeded shuffle of 0..n-1; QRandomGenerator serves as the random bit generator std::shuffle
// needs, so equal n and seed give equal orders.
std::vector<int> randomOrder(int n, quint32 seed)
{
    std::vector<int> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    QRandomGenerator rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

} // namespace

QString shopMemberName(quint32 seed, int i)
{
    static const QString given = QString::fromUtf8(kGiven);
    QRandomGenerator rng = rowRng(seed, i);
    QString name = pickSurname(rng);
    // Three draws in ten give a one-character given name, the rest two.
    const int chars = rng.bounded(10) < 3 ? 1 : 2;
    for (int c = 0; c < chars; ++c)
        name += given.at(int(rng.bounded(given.size())));
    return name;
}

QString shopCardNumber(quint32 seed, int i)
{
    // seed + 1 keeps the card's stream apart from the name's for the same row. For example, i = 2
    // ends in 00015838.
    QRandomGenerator rng = rowRng(seed + 1, i);
    // Unique by construction: the last eight digits are the index scattered (7919 is prime
    // to 10^8), whatever the carrier.
    const QString carrier = QString::fromLatin1(kCarriers[rng.bounded(int(std::size(kCarriers)))]);
    return carrier + QStringLiteral("%1").arg(qint64(i) * 7919 % 100000000, 8, 10, QLatin1Char('0'));
}

QString shopMemberNumber(int i)
{
    // Numbers start at 1: i = 0 gives 0001000001.
    return QStringLiteral("0001%1").arg(i + 1, 6, 10, QLatin1Char('0'));
}

void insertShopMembers(Database &db, int rows, quint32 seed)
{
    // Each row is its own exec of one prepared statement; the caller's open transaction keeps them
    // from committing one by one.
    QSqlQuery ins = db.query();
    ins.prepare(QStringLiteral("INSERT INTO 会员档案 (编号,卡号,姓名,店号,性别,类型,级别,登记日期,操作员,办卡押金,联系电话,住址,状态) "
                               "VALUES (?,?,?,'0001',?,'储值卡','普通','2026-03-01','店长',20,?,?,'生效中')"));
    // The card number is bound twice, as card and again as contact phone.
    for (int i : randomOrder(rows, seed)) {
        const QString card = shopCardNumber(seed, i);
        ins.addBindValue(shopMemberNumber(i));
        ins.addBindValue(card);
        ins.addBindValue(shopMemberName(seed, i));
        // Indexes divisible by 3 get the first value, the rest the second.
        ins.addBindValue(i % 3 ? QStringLiteral("女") : QStringLiteral("男"));
        ins.addBindValue(card);
        ins.addBindValue(QStringLiteral("幸福路%1号").arg(i % 500));
        ins.exec();
    }
    ins.finish();
}

void insertShopGoods(Database &db, int rows, quint32 seed)
{
    static const QStringList brands{QStringLiteral("康师傅"), QStringLiteral("统一"), QStringLiteral("农夫山泉"),
                                    QStringLiteral("伊利"), QStringLiteral("蒙牛"), QStringLiteral("旺旺"),
                                    QStringLiteral("雀巢"), QStringLiteral("达利园"), QStringLiteral("双汇"),
                                    QStringLiteral("海天")};
    static const QStringList kinds{QStringLiteral("红烧牛肉面"), QStringLiteral("矿泉水"), QStringLiteral("纯牛奶"),
                                   QStringLiteral("酸奶"), QStringLiteral("饼干"), QStringLiteral("咖啡"),
                                   QStringLiteral("火腿肠"), QStringLiteral("酱油"), QStringLiteral("面包"),
                                   QStringLiteral("绿茶")};
    QSqlQuery ins = db.query();
    ins.prepare(QStringLiteral("INSERT INTO 商品档案 (编号,名称,条形码,辅助条码,属性,类型,库存数量,进货价,零售价,是否参与积分,"
                               "登记日期,操作员) VALUES (?,?,?,'','普通商品','食品',?,?,?,1,'2026-03-01','店长')"));
    for (int i : randomOrder(rows, seed)) {
        QRandomGenerator rng = rowRng(seed, i);
        // Goods numbers are the shop prefix and seven digits from 1: i = 0 gives 00010000001.
        ins.addBindValue(QStringLiteral("0001%1").arg(i + 1, 7, 10, QLatin1Char('0')));
        // Brand and kind are drawn apart, then a weight of 50 to 540 g in steps of 10.
        ins.addBindValue(brands.at(int(rng.bounded(brands.size()))) + kinds.at(int(rng.bounded(kinds.size()))) +
                         QStringLiteral("%1g").arg(50 + 10 * int(rng.bounded(50))));
        // 69 and the index scattered over 11 digits, 13 in all; distinct while i stays below
        // 10^11, since 7919 is prime to it.
        ins.addBindValue(QStringLiteral("69%1").arg(qint64(i) * 7919 % 100000000000LL, 11, 10, QLatin1Char('0')));
        // Stock draws 0..499; cost 1.00..10.99 and retail 2.00..21.99 are drawn apart from each
        // other.
        ins.addBindValue(double(rng.bounded(500)));
        ins.addBindValue(1.0 + double(rng.bounded(1000)) / 100.0);
        ins.addBindValue(2.0 + double(rng.bounded(2000)) / 100.0);
        ins.exec();
    }
    ins.finish();
}

} // namespace vt::bench
