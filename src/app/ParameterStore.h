#pragma once
#include "Parameters.h"
#include "framework/OpResult.h"
#include <QString>

namespace vt {

class TDM;
class IniSettings;

// The parameter window's inputs as it holds them: texts of the edit boxes as typed,
// check boxes as flags, radio groups and lists as their selected index.
struct ParameterForm {
    // 会员参数
    int 会员积分方式 = 0;                  // "按金额积分：" 0, "按数量积分：" 1
    QString 会员积分_金额;
    QString 会员积分_数量;
    bool 会员是否允许欠款 = false;
    QString 会员卡内的最高欠款额;
    bool 是否给会员介绍人积分 = false;
    QString 是否给会员介绍人积分_积分值;
    bool 是否每推荐会员一名一次性奖励积分 = false;
    QString 每推荐会员一名一次性奖励积分;
    int 储值卡积分规则 = 0;                // "储值时积分" 0, "消费时积分" 1
    bool 储值卡会员是否享受按会员级别打折优惠 = false;
    bool 储值卡会员是否享受冲值增值优惠 = false;
    bool 计次卡会员是否享受冲次增次优惠 = false;
    bool 会员积分剩余金额累计到下次积分 = false;
    // 退货参数, 其它参数
    int 退货时退货价的依据 = 0;
    QString Pagesize;
    QString 收银台编号;
    // 启动提醒
    bool 启动显示库存报警信息 = false;
    bool 启动显示会员事件提醒 = false;
    bool 启动显示欠款会员信息 = false;
    bool 启动储值卡会员余额不足提醒 = false;
    QString 余额提醒限值;
    bool 启动显示会员生日提醒 = false;
    QString 会员生日提醒提前天数;
    bool 启动显示会员卡到期提醒 = false;
    QString 会员卡到期提醒提前天数;
    // 小票打印
    bool 会员销售时打印小票 = false;
    bool 销售退货时打印小票 = false;
    bool 会员充值时打印小票 = false;
    QString 小票打印份数;
    QString 小票标题1;
    QString 小票标题2;
    QString 小票脚注1;
    QString 小票脚注2;
    QString 小票脚注3;
    // 促销参数
    bool 当前是否促销 = false;
    int 促销打折方式 = 0;                  // "全场打折 － 打折率：" 0, "分类打折" 1
    QString 促销打折_全场打折率;
    int 促销打折_会员打折方式 = 0;         // "按促销打折方式销售" 0, "会员原销售计价方式" 1, "折上折" 2
    // 商品的过滤项目
    bool 过滤_编号 = true;
    bool 过滤_条形码 = true;
    bool 过滤_辅助条码 = true;
    bool 过滤_名称 = true;
    bool 过滤_拼音简码 = true;

    // 外设参数
    bool 是否有小票机 = false;
    QString 小票机类型;
    QString 小票机编号;
    QString 小票机打印字体;
    QString 小票打印机端口;
    QString 小票机走纸行数;
    bool 小票机是否接钱箱 = false;
    int 小票纸宽 = 58;                    // 58 or 80 (mm)
    bool 是否有磁卡读写器 = false;
    QString 磁卡读写器类型;
    QString 磁卡读写器端口;
    int 磁卡读写器磁道Index = 1;          // "第一磁道" 0 … "第三磁道" 2; stored as index + 1
    bool 是否有ID卡读卡器 = false;
    QString ID卡读卡器端口;
    QString ID卡读卡器波特率;
    bool 是否有顾客显示器 = false;
    QString 顾显类型;
    QString 顾显端口;
    QString 顾显波特率;
    bool 是否有条码打印机 = false;
    int 条码打印机属性Index = 0;          // "专业条码机" 0, "普通打印机" 1
    QString 条码打印机类型;
    QString 条码打印机端口;
    int 条码打印机分辨率 = 203;           // 203 or 300 (dpi)
};

// Workstation keys older files lack (read as -1 there): the 58 mm roll and 203 dpi.
int ReceiptPaperWidth(const IniSettings &ini);   // 58 or 80 (mm)
int LabelPrinterDpi(const IniSettings &ini);     // 203 or 300

// The form as the window shows it: the loaded values, the till number read from the file
// (dm.TillNo when the file cannot be read).
ParameterForm parameterFormFromLoaded(const TDM &dm);

// The label a refusal names for a field of the form (the field is the member's name).
QString parameterFieldLabel(const QString &field);

// Saves the parameter window: checks every numeric text first, then updates the 系统参数
// row and writes the workstation keys to param.ini (one atomic file write) together: if
// either fails neither is changed. Then logs "修改[系统参数]" and reloads the parameters.
// Needs the right "系统参数设置".
OpResult SaveParameters(TDM &dm, const ParameterForm &form);

// The shop information columns of the 系统参数 row.
struct ShopInfo {
    QString 店铺编号;
    QString 店铺名称;
    QString 联系电话;
    QString 传真号码;
    QString 邮编;
    QString 所在地址;
    QString 备注;
};

// The stored shop information (NULLs as empty texts). Throws DbError or ParameterError.
ShopInfo LoadShopInfo(TDM &dm);

// Saves the shop window: number and name must not be blank; updates the row, copies the
// trimmed number and name into dm.params and logs "修改店铺信息". Needs "店铺信息设置".
OpResult SaveShopInfo(TDM &dm, const ShopInfo &info);

} // namespace vt
