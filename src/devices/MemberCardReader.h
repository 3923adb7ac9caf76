#pragma once
#include "DeviceSettings.h"
#include "IdCardReader.h"
#include "MagneticCard.h"
#include <QObject>

namespace vt {

// Questions and messages of the device layer go through these hooks; the window library
// installs message boxes (installDeviceUi). Without hooks questions are answered "No".
struct DeviceUiHooks {
    AskYesNo askYesNo;
};
DeviceUiHooks &DeviceUi();

// ReadMemberCard for one window: with a magnetic card reader/writer a card is read; else
// with an ID card reader polling is started or stopped; else nothing happens.
//
// The window connects cardText (put the text into its member field, then run the field's
// Enter handling when lookUp is true), failed (show the message as an error) and
// pollingChanged (caption "停止【F3】" while polling, "读卡【F3】" when stopped).
class MemberCardReader : public QObject {
    Q_OBJECT
public:
    explicit MemberCardReader(QObject *parent = nullptr);
    void setSettings(const DeviceSettings &s) { m_settings = s; }
    const DeviceSettings &settings() const { return m_settings; }
    // The question asked on a GHC715 time-out; defaults to DeviceUi().askYesNo.
    void setAsk(AskYesNo ask) { m_ask = std::move(ask); }

    // The read button / function key.
    void trigger();
    bool isPolling() const { return m_id.isActive(); }
    void stopPolling() { m_id.stop(); }
    // True when the read button should be enabled.
    bool hasReader() const { return m_settings.是否有磁卡读写器 || m_settings.是否有ID卡读卡器; }

signals:
    void cardText(const QString &text, bool lookUp);
    void failed(const QString &message);
    void pollingChanged(bool polling);

private:
    DeviceSettings m_settings;
    AskYesNo m_ask;
    IdCardReader m_id;
};

} // namespace vt
