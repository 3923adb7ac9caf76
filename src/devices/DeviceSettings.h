#pragma once
#include "framework/IniFile.h"
#include <QMap>
#include <QString>
#include <optional>

namespace vt {

class TDM;
struct Parameters;

// Maps the port names of the settings ("LPT1", "COM3" …) to what they stand for on this
// machine: a device path, a file path or "host:port". The table is the section [端口] of
// param.ini, with built-in Linux defaults for names it does not list.
class PortTable {
public:
    PortTable() = default;
    explicit PortTable(const IniSettings &ini) : m_ini(ini) {}

    // Entries that win over the file (tests, the parameter window's unsaved edits).
    void set(const QString &name, const QString &target) { m_overrides.insert(name.trimmed().toUpper(), target.trimmed()); }

    // What a setting names: a bare port name goes through the table; a path (anything
    // with a '/') or "host:port" is used as it is. Empty when nothing fits.
    QString resolve(const QString &setting) const;

    static QString builtinTarget(const QString &portName);  // "COM1" → "/dev/ttyS0" …

private:
    QMap<QString, QString> m_overrides;
    std::optional<IniSettings> m_ini;
};

// The integer after the first three characters of a port setting ("COM3" → 3); empty
// when there is none ("COMx", "COM").
std::optional<int> PortNumber(const QString &setting);

// The device settings of this workstation (param.ini [PARAM]) together with the receipt
// texts of 系统参数. The parameter window's test buttons fill one from its controls.
struct DeviceSettings {
    // Receipt printer and cash drawer
    bool 是否有小票机 = false;
    QString 小票机类型;             // contains "普通": system printer; otherwise raw port
    int 小票机编号 = 0;
    int 小票机打印字体 = 10;
    QString 小票打印机端口;
    int 小票机走纸行数 = 2;
    bool 小票机是否接钱箱 = false;
    int 小票纸宽 = 58;             // 80: the 48-column roll; anything else the 32-column one
    int 小票打印份数 = 1;
    QString 小票标题1;
    QString 小票标题2;
    QString 小票脚注1;
    QString 小票脚注2;
    QString 小票脚注3;

    // Magnetic card reader/writer and ID card reader
    bool 是否有磁卡读写器 = false;
    QString 磁卡读写器类型;         // "HCE302", "GHC715" or "模拟" (simulated)
    QString 磁卡读写器端口;
    int 磁卡读写器磁道 = 2;
    bool 是否有ID卡读卡器 = false;
    QString ID卡读卡器端口;
    int ID卡读卡器波特率 = 9600;

    // Customer display
    bool 是否有顾客显示器 = false;
    QString 顾显类型;
    QString 顾显端口;
    int 顾显波特率 = 2400;

    // Label printer
    int 条码打印机分辨率 = 203;     // dots per inch: 203 or 300

    PortTable ports;

    // Columns of one receipt line on this workstation's paper.
    int receiptColumns() const { return 小票纸宽 == 80 ? 48 : 32; }

    static DeviceSettings from(const Parameters &p, const IniSettings &ini);
    static DeviceSettings from(const TDM &dm);
};

} // namespace vt
