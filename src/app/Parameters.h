#pragma once
#include "framework/Money.h"
#include <QString>
#include <stdexcept>

namespace vt {

class TDM;

// The loaded business and workstation parameters. Members carry the exact key names of
// the 系统参数 table and of param.ini, so other modules can find a parameter by its key.
// The till number (收银台/编号) lives in TDM::TillNo.
struct Parameters {
    // --- 系统参数 (one row, shared by all workstations) ---
    QString 店铺编号 = QStringLiteral("0001");
    QString 店铺名称;
    int 会员积分方式 = 0;                 // 0 by amount, 1 by quantity
    double 会员积分_金额 = 1;             // yuan per point, never 0
    int 会员积分_数量 = 1;                // items per point, never 0
    bool 会员是否允许欠款 = false;
    Money 会员卡内的最高欠款额;
    bool 启动显示库存报警信息 = false;
    bool 启动显示会员事件提醒 = false;
    bool 启动显示欠款会员信息 = false;
    bool 启动储值卡会员余额不足提醒 = false;
    Money 余额提醒限值;
    bool 启动显示会员生日提醒 = false;
    int 会员生日提醒提前天数 = 0;
    bool 启动显示会员卡到期提醒 = false;
    int 会员卡到期提醒提前天数 = 0;
    bool 会员销售时打印小票 = false;
    bool 销售退货时打印小票 = false;
    bool 会员充值时打印小票 = false;
    int 小票打印份数 = 1;
    QString 小票标题1;
    QString 小票标题2;
    QString 小票脚注1;
    QString 小票脚注2;
    QString 小票脚注3;
    int Pagesize = 100;
    bool 当前是否促销 = false;
    int 促销打折方式 = 0;                 // 0 one rate for all goods, 1 by goods category
    double 促销打折_全场打折率 = 100;     // percent, 100 = no discount
    int 促销打折_会员打折方式 = 0;        // 0 promotion price, 1 member pricing, 2 both
    int 退货时退货价的依据 = 0;           // 0 进货价, 1 last from supplier, 2 highest from supplier
    bool 是否允许零库存销售 = false;
    bool 是否给会员介绍人积分 = false;
    double 是否给会员介绍人积分_积分值 = 0;
    bool 是否每推荐会员一名一次性奖励积分 = false;
    double 每推荐会员一名一次性奖励积分 = 0;
    int 储值卡积分规则 = 0;               // 0 at top-up, 1 at consumption
    bool 储值卡会员是否享受按会员级别打折优惠 = false;
    bool 储值卡会员是否享受冲值增值优惠 = false;
    bool 计次卡会员是否享受冲次增次优惠 = false;
    bool 会员积分剩余金额累计到下次积分 = false;
    bool 是否允许会员多级积分 = false;

    // Shop contact columns of the same row (edited by the shop window only).
    QString 联系电话;
    QString 传真号码;
    QString 邮编;
    QString 所在地址;
    QString 备注;

    // --- param.ini [PARAM] (this workstation's devices) ---
    bool 是否有小票机 = false;
    QString 小票机类型;                   // "POS小票机" or "普通打印机"
    int 小票机编号 = 0;                   // index of the system printer
    int 小票机打印字体 = 10;
    QString 小票打印机端口;
    int 小票机走纸行数 = 2;
    bool 小票机是否接钱箱 = false;
    bool 是否有磁卡读写器 = false;
    QString 磁卡读写器类型;               // "HCE302" or "GHC715"
    QString 磁卡读写器端口;
    int 磁卡读写器磁道 = 2;               // 1..3
    bool 是否有ID卡读卡器 = false;
    QString ID卡读卡器端口;
    int ID卡读卡器波特率 = 9600;
    bool 是否有顾客显示器 = false;
    QString 顾显类型;
    QString 顾显端口;
    int 顾显波特率 = 2400;
    bool 是否有条码打印机 = false;
    int 条码打印机属性 = 0;               // 0 专业条码机, 1 普通打印机
    QString 条码打印机类型;
    QString 条码打印机端口;

    // --- param.ini [过滤项目]: goods columns the goods lookup matches ---
    bool 过滤_编号 = true;
    bool 过滤_条形码 = true;
    bool 过滤_辅助条码 = true;
    bool 过滤_名称 = true;
    bool 过滤_拼音简码 = true;
};

// A parameter row that cannot be loaded (no row, a NULL or unreadable value).
class ParameterError : public std::runtime_error {
public:
    explicit ParameterError(const QString &message);
    QString message() const { return m_message; }
private:
    QString m_message;
};

// Reads the 系统参数 row and param.ini into dm.params and dm.TillNo. Replaces a track 0
// by 2 and a blank till number by "001", writing either back to the file.
// Throws ParameterError, DbError or IniError; dm.params stays as it was on failure.
void LoadParameters(TDM &dm);

} // namespace vt
