#pragma once
#include "DeviceSettings.h"
#include "MagneticCard.h"
#include "framework/OpResult.h"
#include <QByteArray>
#include <QString>

namespace vt {

// The device test buttons of the parameter window's second tab. They act on the values
// shown in the window (a DeviceSettings the window fills from its controls), never on the
// saved settings.

inline const QString kTestDeviceMissing = QStringLiteral("找不到该设置,是否您没有打开电源或是端口设置错误");
inline const QString kNoSystemPrinter =
    QStringLiteral("选择[普通打印机]时，您得先给打印机安装打印机自带的驱动，不然不能使用\n选择其它类型的就不用安装驱动");
inline const QString kNoSystemPrinterForList =
    QStringLiteral("选择[普通打印机]时，您得先给打印机安装打印机自带的驱动，不然不能使用");
inline const QString kTestWriteDone = QStringLiteral("测试写卡完毕");
inline const QString kTestPrintHeading = QStringLiteral("   维拓会员管理系统");
inline const QString kTestPrintLine = QStringLiteral("    POS小票打印机打印测试");

// "打印测试": type "普通打印机" prints on the system printer 小票机编号 with 小票机打印字体;
// any other type writes the test page to 小票打印机端口.
OpResult TestPrint(const DeviceSettings &s);
QByteArray TestPrintBytes();

// "测试打开钱箱": the drawer bytes on 小票打印机端口, whatever "小票机是否接钱箱" says.
OpResult TestCashDrawer(const DeviceSettings &s);

// "测试写卡" / "测试读卡": 磁卡读写器类型 on 磁卡读写器端口 (the window passes its port list
// entry "COM<position + 1>") and 磁卡读写器磁道 (position of the chosen track + 1). A
// written card: the window shows kTestWriteDone. A read card: its text goes into the
// window's test field (setField) and any message is shown.
CardWriteResult TestWriteCard(const DeviceSettings &s, const QString &card, const AskYesNo &ask);
CardReadResult TestReadCard(const DeviceSettings &s, const AskYesNo &ask);

// "测试顾显": ESC "QA88888.88" CR on 顾显端口 at 顾显波特率. Failures:
// "该端口打开错误,请您选择其它端口", "数据发送错误".
OpResult TestCustomerDisplay(const DeviceSettings &s);

// "测试[启动]" toggles an IdCardReader started with the shown ID卡读卡器端口 and
// ID卡读卡器波特率 (IdCardReader::start(const DeviceSettings &)).

} // namespace vt
