/*
 * Turns port settings into concrete targets and gathers a workstation's device settings.
 * PortTable::resolve passes paths and host:port through, and looks bare names up in overrides,
 * then the [端口] section, then a built-in Linux table. DeviceSettings::from copies the parameters
 * and attaches a PortTable over the same settings file.
 */
#include "DeviceSettings.h"
#include "app/ParameterStore.h"
#include "app/Parameters.h"
#include "app/TDM.h"
#include <QRegularExpression>

namespace vt {

namespace {

// A letter followed by letters, digits or underscores, such as "COM3" or "lpt1"; anything else is
// neither a table name nor usable.
bool isBarePortName(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

bool isHostPort(const QString &s)
{
    // A host of letters, digits, dots or dashes, then a colon and one to five digits, such as
    // "printer.local:9100".
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9.\\-]+:[0-9]{1,5}$"));
    return re.match(s).hasMatch();
}

} // namespace

QString PortTable::builtinTarget(const QString &portName)
{
    static const QMap<QString, QString> defaults = {
        {QStringLiteral("LPT1"), QStringLiteral("/dev/usb/lp0")},
        {QStringLiteral("LPT2"), QStringLiteral("/dev/usb/lp1")},
        {QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0")},
        {QStringLiteral("COM2"), QStringLiteral("/dev/ttyS1")},
        {QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0")},
        {QStringLiteral("COM4"), QStringLiteral("/dev/ttyUSB1")},
        {QStringLiteral("COM5"), QStringLiteral("/dev/ttyUSB2")},
        {QStringLiteral("COM6"), QStringLiteral("/dev/ttyACM0")},
        {QStringLiteral("COM7"), QStringLiteral("/dev/ttyACM1")},
    };
    // Lookup ignores case and surrounding blanks: " com3 " finds "/dev/ttyUSB0", and an unknown
    // name gives an empty string.
    return defaults.value(portName.trimmed().toUpper());
}

QString PortTable::resolve(const QString &setting) const
{
    const QString s = setting.trimmed();
    if (s.isEmpty())
        return {};
    if (s.contains(QLatin1Char('/')) || isHostPort(s))
        return s;
    // A name with other characters, such as "COM 3", resolves to empty rather than reaching the
    // table.
    if (!isBarePortName(s))
        return {};
    const QString name = s.toUpper();
    if (m_overrides.contains(name))
        return m_overrides.value(name);
    if (m_ini) {
        try {
            const QString v = m_ini->readString(QStringLiteral("端口"), name).trimmed();
            // A blank entry or the literal "NULL" counts as unset, so the built-in default still
            // applies.
            if (!v.isEmpty() && v != QStringLiteral("NULL"))
                return v;
        } catch (const IniError &) {
            // No settings file: the built-in table still lets the devices work.
        }
    }
    return builtinTarget(name);
}

std::optional<int> PortNumber(const QString &setting)
{
    // Example: " COM 12 " trims to "COM 12", drops "COM" and leaves "12", giving 12. The first
    // three characters are dropped whatever they are, so "LPT1" gives 1.
    const QString rest = setting.trimmed().mid(3).trimmed();
    bool ok = false;
    const int n = rest.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

DeviceSettings DeviceSettings::from(const Parameters &p, const IniSettings &ini)
{
    DeviceSettings s;
    s.是否有小票机 = p.是否有小票机;
    s.小票机类型 = p.小票机类型;
    s.小票机编号 = p.小票机编号;
    s.小票机打印字体 = p.小票机打印字体;
    s.小票打印机端口 = p.小票打印机端口;
    s.小票机走纸行数 = p.小票机走纸行数;
    s.小票机是否接钱箱 = p.小票机是否接钱箱;
    // Paper width and label resolution come from the settings file, not from the parameters.
    s.小票纸宽 = ReceiptPaperWidth(ini);
    s.小票打印份数 = p.小票打印份数;
    s.小票标题1 = p.小票标题1;
    s.小票标题2 = p.小票标题2;
    s.小票脚注1 = p.小票脚注1;
    s.小票脚注2 = p.小票脚注2;
    s.小票脚注3 = p.小票脚注3;
    s.是否有磁卡读写器 = p.是否有磁卡读写器;
    s.磁卡读写器类型 = p.磁卡读写器类型;
    s.磁卡读写器端口 = p.磁卡读写器端口;
    s.磁卡读写器磁道 = p.磁卡读写器磁道;
    s.是否有ID卡读卡器 = p.是否有ID卡读卡器;
    s.ID卡读卡器端口 = p.ID卡读卡器端口;
    s.ID卡读卡器波特率 = p.ID卡读卡器波特率;
    s.是否有顾客显示器 = p.是否有顾客显示器;
    s.顾显类型 = p.顾显类型;
    s.顾显端口 = p.顾显端口;
    s.顾显波特率 = p.顾显波特率;
    s.条码打印机分辨率 = LabelPrinterDpi(ini);
    s.ports = PortTable(ini);
    return s;
}

DeviceSettings DeviceSettings::from(const TDM &dm)
{
    return from(dm.params, dm.ini());
}

} // namespace vt
