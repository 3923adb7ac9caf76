#pragma once
#include "CardDevice.h"
#include "DeviceSettings.h"
#include <QString>
#include <functional>

namespace vt {

inline const QString kCardConnectError = QStringLiteral("连接发生错误，可能是您没有接好磁卡机或是接口设置错误");
inline const QString kCardReadWriteError = QStringLiteral("写卡发生错误，或是被您按ESC中断跳出了");
inline const QString kCardLibraryError = QStringLiteral("加载动态连接库错误：ghc715.dll");
inline const QString kCardPortInvalid = QStringLiteral("端口设置有误");
// "刷卡超时,是否重新 " 读卡 " " and the write variant.
QString CardTimeoutQuestion(bool write);

// Opens the device for one port number (our stand-in for loading a library).
using CardDeviceProvider = std::function<std::unique_ptr<CardDevice>(int port)>;
CardDeviceProvider DefaultCardDevices(const QString &type, const PortTable &ports);

// Driver of type "HCE302": the calls of HCE300_Api with their buffers; 0 is success.
class Hce300Api {
public:
    enum Code { Ok = 0, PortError = 1, NoAnswer = 2, Cancelled = 3, Timeout = 4, DeviceError = 5, NotOpen = 6 };
    static constexpr int kBufferSize = 47;

    explicit Hce300Api(CardDeviceProvider devices);
    int HCE300_Open(int port);
    int HCE300_SetShowDialog(int show);
    int HCE300_Read(int track, char *buffer);  // kBufferSize bytes, zero-terminated text
    int HCE300_Write(int track, const char *text);
    int HCE300_Close();

private:
    CardDeviceProvider m_devices;
    std::unique_ptr<CardDevice> m_device;
    bool m_showDialog = false;
};

// Driver of type "GHC715": readcard/writecard(port, track, data, work, 1), the device
// opened for each call and closed after it. 0 success, -9 read time-out, -11 write
// time-out; other codes are in docs/devices.md.
class Ghc715 {
public:
    enum Code { Ok = 0, PortError = -1, NoAnswer = -2, Cancelled = -3, ReadTimeout = -9, WriteTimeout = -11,
                DeviceErrorBase = -20, LoadError = -88 };
    static constexpr int kBufferSize = 255;

    explicit Ghc715(CardDeviceProvider devices);
    int readcard(int port, int track, char *data, char *work, int mode);
    int writecard(int port, int track, char *data, char *work, int mode);

private:
    CardDeviceProvider m_devices;
};

// Asked on a GHC715 time-out; true reads (writes) again.
using AskYesNo = std::function<bool(const QString &question)>;

struct CardReadResult {
    bool attempted = false;  // a reader of a known type was asked
    bool setField = false;   // put `text` into the member field
    bool lookUp = false;     // then run the field's Enter handling
    QString text;
    QString message;         // error to show; empty for none
};

enum class CardWriteStatus { Written, Failed, Skipped };
struct CardWriteResult {
    CardWriteStatus status = CardWriteStatus::Skipped;
    QString message;  // error to show on failure; the caller shows its own success text
};

// The magnetic half of ReadMemberCard, by "磁卡读写器类型" ("HCE302", "GHC715", "模拟";
// any other value does nothing). Port number and track as the drivers take them.
CardReadResult ReadMagneticCard(const QString &type, int port, int track, const CardDeviceProvider &devices,
                                const AskYesNo &ask);
// From the settings: port "COM<n>" of "磁卡读写器端口", track "磁卡读写器磁道".
CardReadResult ReadMagneticCard(const DeviceSettings &s, const AskYesNo &ask);

CardWriteResult WriteMagneticCard(const QString &type, int port, int track, const QString &card,
                                  const CardDeviceProvider &devices, const AskYesNo &ask);
// WriteMemberCard: writes the card number with the configured reader/writer.
CardWriteResult WriteMemberCard(const DeviceSettings &s, const QString &card, const AskYesNo &ask);

} // namespace vt
