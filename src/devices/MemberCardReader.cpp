/*
 * Routes the read key to whichever reader the settings enable. A magnetic read becomes cardText
 * and failed signals. An ID card reader is toggled between polling and stopped, and its reads are
 * forwarded with lookUp true.
 */
#include "MemberCardReader.h"

namespace vt {

DeviceUiHooks &DeviceUi()
{
    static DeviceUiHooks hooks;
    return hooks;
}

MemberCardReader::MemberCardReader(QObject *parent)
    : QObject(parent)
{
    connect(&m_id, &IdCardReader::cardRead, this, [this](const QString &text) { emit cardText(text, true); });
    connect(&m_id, &IdCardReader::activeChanged, this, &MemberCardReader::pollingChanged);
}

void MemberCardReader::trigger()
{
    if (m_settings.是否有磁卡读写器) {
        // A question set with setAsk wins over the shared hook.
        const AskYesNo ask = m_ask ? m_ask : DeviceUi().askYesNo;
        const CardReadResult r = ReadMagneticCard(m_settings, ask);
        if (r.setField)
            emit cardText(r.text, r.lookUp);
        if (!r.message.isEmpty())
            emit failed(r.message);
        return;
    }
    if (m_settings.是否有ID卡读卡器) {
        if (m_id.isActive()) {
            m_id.stop();
            return;
        }
        const OpResult r = m_id.start(m_settings);
        if (!r)
            emit failed(r.message);
    }
}

} // namespace vt
