/*
 * Runs magnetic card reads and writes behind two library-style facades over CardDevice. Hce300Api
 * keeps one device from Open to Close and returns its own codes. Ghc715 opens, uses and closes a
 * fresh device inside each readcard or writecard call. ReadMagneticCard and WriteMagneticCard pick
 * a facade by reader type, turn return codes into messages, and for GHC715 repeat after a timeout
 * while ask agrees.
 */
#include "MagneticCard.h"
#include "GbkText.h"
#include <cstring>

namespace vt {

namespace {

const QString kHce302 = QStringLiteral("HCE302");
const QString kGhc715 = QStringLiteral("GHC715");

bool isHceFlow(const QString &type)
{
    // The simulated device shows its own prompt with Esc, as the HCE302 library does.
    const QString t = type.trimmed();
    return t == kHce302 || t == kSimulatedCardType;
}

int hceCode(CardStatus st)
{
    switch (st) {
    case CardStatus::Ok: return Hce300Api::Ok;
    case CardStatus::PortError: return Hce300Api::PortError;
    case CardStatus::NoAnswer: return Hce300Api::NoAnswer;
    case CardStatus::Cancelled: return Hce300Api::Cancelled;
    case CardStatus::Timeout: return Hce300Api::Timeout;
    case CardStatus::DeviceError: return Hce300Api::DeviceError;
    }
    // Reached only for a value outside the listed enumerators.
    return Hce300Api::DeviceError;
}

void copyText(char *dest, int size, const QByteArray &text)
{
    // Keeps at most size - 1 bytes and always terminates, so size must be at least 1. A 10-byte
    // text in a 4-byte buffer leaves 3 bytes and a NUL.
    const int n = qMin(int(text.size()), size - 1);
    std::memcpy(dest, text.constData(), size_t(n));
    dest[n] = '\0';
}

QByteArray bufferText(const char *buffer, int size)
{
    // Stops at the first NUL or after size bytes, whichever comes first, so an unterminated buffer
    // is never overrun.
    return QByteArray(buffer, int(strnlen(buffer, size_t(size))));
}

} // namespace

QString CardTimeoutQuestion(bool write)
{
    return QStringLiteral("刷卡超时,是否重新 \" %1 \" ").arg(write ? QStringLiteral("写卡") : QStringLiteral("读卡"));
}

CardDeviceProvider DefaultCardDevices(const QString &type, const PortTable &ports)
{
    // Type and port table are captured by value, so the provider outlives the settings it came
    // from; each call builds a new device.
    return [type, ports](int port) { return MakeCardDevice(type, port, ports); };
}

// ---- HCE302 ----

Hce300Api::Hce300Api(CardDeviceProvider devices)
    : m_devices(std::move(devices))
{
}

int Hce300Api::HCE300_Open(int port)
{
    // Replaces any device already held. A null provider or a null device both report PortError.
    m_device = m_devices ? m_devices(port) : nullptr;
    if (!m_device)
        return PortError;
    const CardStatus st = m_device->open();
    if (st != CardStatus::Ok) {
        // A device that failed to open is dropped, so later Read and Write return NotOpen.
        m_device.reset();
        return hceCode(st);
    }
    return Ok;
}

int Hce300Api::HCE300_SetShowDialog(int show)
{
    m_showDialog = show != 0;
    // Applies to the device held now; the flows call this right after Open.
    if (m_device)
        m_device->setShowPrompt(m_showDialog);
    return Ok;
}

int Hce300Api::HCE300_Read(int track, char *buffer)
{
    if (!m_device)
        return NotOpen;
    const CardAnswer a = m_device->read(track);
    if (a.status != CardStatus::Ok)
        return hceCode(a.status);
    // buffer must hold kBufferSize bytes. On a failed read it is left untouched.
    copyText(buffer, kBufferSize, a.text);
    return Ok;
}

int Hce300Api::HCE300_Write(int track, const char *text)
{
    if (!m_device)
        return NotOpen;
    // text is taken up to its first NUL.
    return hceCode(m_device->write(track, QByteArray(text)).status);
}

int Hce300Api::HCE300_Close()
{
    if (m_device) {
        m_device->close();
        m_device.reset();
    }
    return Ok;
}

// ---- GHC715 ----

Ghc715::Ghc715(CardDeviceProvider devices)
    : m_devices(std::move(devices))
{
}

namespace {

int ghcCode(const CardAnswer &a, bool write)
{
    switch (a.status) {
    case CardStatus::Ok: return Ghc715::Ok;
    case CardStatus::PortError: return Ghc715::PortError;
    case CardStatus::NoAnswer: return Ghc715::NoAnswer;
    case CardStatus::Cancelled: return Ghc715::Cancelled;
    case CardStatus::Timeout: return write ? Ghc715::WriteTimeout : Ghc715::ReadTimeout;
    // Each device code keeps a distinct result: a reply "ER 3" returns DeviceErrorBase - 3.
    case CardStatus::DeviceError: return Ghc715::DeviceErrorBase - a.deviceCode;
    }
    return Ghc715::NoAnswer;
}

} // namespace

int Ghc715::readcard(int port, int track, char *data, char *work, int /*mode*/)
{
    // Both buffers are assumed to be kBufferSize long; the mode argument is ignored.
    std::memset(work, 0, kBufferSize);
    std::unique_ptr<CardDevice> dev = m_devices ? m_devices(port) : nullptr;
    if (!dev)
        return LoadError;
    const CardStatus st = dev->open();
    if (st != CardStatus::Ok)
        return ghcCode(CardAnswer{st, {}, 0}, false);
    // The prompt is turned on for every call, so the swipe wait is always shown and can be
    // cancelled.
    dev->setShowPrompt(true);
    const CardAnswer a = dev->read(track);
    dev->close();
    if (a.status == CardStatus::Ok)
        copyText(data, kBufferSize, a.text);
    return ghcCode(a, false);
}

int Ghc715::writecard(int port, int track, char *data, char *work, int /*mode*/)
{
    std::memset(work, 0, kBufferSize);
    std::unique_ptr<CardDevice> dev = m_devices ? m_devices(port) : nullptr;
    if (!dev)
        return LoadError;
    const CardStatus st = dev->open();
    if (st != CardStatus::Ok)
        return ghcCode(CardAnswer{st, {}, 0}, true);
    dev->setShowPrompt(true);
    const CardAnswer a = dev->write(track, bufferText(data, kBufferSize));
    dev->close();
    return ghcCode(a, true);
}

// ---- flows ----

CardReadResult ReadMagneticCard(const QString &type, int port, int track, const CardDeviceProvider &devices,
                                const AskYesNo &ask)
{
    CardReadResult r;
    const QString t = type.trimmed();
    if (isHceFlow(t)) {
        r.attempted = true;
        Hce300Api api(devices);
        // Every open failure gives the same connection message, whatever code it returned.
        if (api.HCE300_Open(port) != 0) {
            r.message = kCardConnectError;
            return r;
        }
        api.HCE300_SetShowDialog(1);
        char buffer[Hce300Api::kBufferSize] = {};
        const int rc = api.HCE300_Read(track, buffer);
        api.HCE300_Close();
        if (rc != 0) {
            r.message = kCardReadWriteError;
            return r;
        }
        // Only the HCE path trims the text; the GHC path below puts it into the field as received.
        r.text = FromGbk(bufferText(buffer, Hce300Api::kBufferSize)).trimmed();
        r.setField = true;
        r.lookUp = true;
        return r;
    }
    if (t == kGhc715) {
        r.attempted = true;
        Ghc715 lib(devices);
        for (;;) {
            char data[Ghc715::kBufferSize] = {};
            char work[Ghc715::kBufferSize] = {};
            const int rc = lib.readcard(port, track, data, work, 1);
            // The buffer goes into the field whatever the result.
            r.text = FromGbk(bufferText(data, Ghc715::kBufferSize));
            r.setField = true;
            if (rc == Ghc715::Ok) {
                r.lookUp = true;
                return r;
            }
            // A declined retry returns without a message, leaving the field set and lookUp off.
            if (rc == Ghc715::ReadTimeout) {
                if (ask && ask(CardTimeoutQuestion(false)))
                    continue;
                return r;
            }
            // Other codes are shown with their number, so device errors stay distinguishable.
            r.message = rc == Ghc715::LoadError ? kCardLibraryError : QStringLiteral("读卡错误:%1").arg(rc);
            return r;
        }
    }
    return r;
}

CardReadResult ReadMagneticCard(const DeviceSettings &s, const AskYesNo &ask)
{
    const QString t = s.磁卡读写器类型.trimmed();
    // An unknown type returns an empty result before the port is parsed, so a bad port is reported
    // only for a known reader.
    if (!isHceFlow(t) && t != kGhc715)
        return {};
    const auto port = PortNumber(s.磁卡读写器端口);
    if (!port) {
        CardReadResult r;
        r.attempted = true;
        r.message = kCardPortInvalid;
        return r;
    }
    return ReadMagneticCard(t, *port, s.磁卡读写器磁道, DefaultCardDevices(t, s.ports), ask);
}

CardWriteResult WriteMagneticCard(const QString &type, int port, int track, const QString &card,
                                  const CardDeviceProvider &devices, const AskYesNo &ask)
{
    CardWriteResult r;
    const QString t = type.trimmed();
    // Encoded once; the GHC loop copies the same bytes into a fresh buffer on each try.
    const QByteArray bytes = ToGbk(card);
    if (isHceFlow(t)) {
        Hce300Api api(devices);
        if (api.HCE300_Open(port) != 0) {
            r.status = CardWriteStatus::Failed;
            r.message = kCardConnectError;
            return r;
        }
        api.HCE300_SetShowDialog(1);
        const int rc = api.HCE300_Write(track, bytes.constData());
        api.HCE300_Close();
        if (rc != 0) {
            r.status = CardWriteStatus::Failed;
            r.message = kCardReadWriteError;
            return r;
        }
        r.status = CardWriteStatus::Written;
        return r;
    }
    if (t == kGhc715) {
        Ghc715 lib(devices);
        for (;;) {
            char data[Ghc715::kBufferSize] = {};
            char work[Ghc715::kBufferSize] = {};
            // At most kBufferSize - 1 bytes go into the zeroed array, so data stays NUL-terminated
            // for bufferText.
            std::memcpy(data, bytes.constData(), size_t(qMin(int(bytes.size()), Ghc715::kBufferSize - 1)));
            const int rc = lib.writecard(port, track, data, work, 1);
            if (rc == Ghc715::Ok) {
                r.status = CardWriteStatus::Written;
                return r;
            }
            r.status = CardWriteStatus::Failed;
            if (rc == Ghc715::WriteTimeout) {
                if (ask && ask(CardTimeoutQuestion(true)))
                    continue;
                // A declined retry leaves Failed with no message.
                return r;
            }
            r.message = rc == Ghc715::LoadError ? kCardLibraryError : QStringLiteral("写卡错误:%1").arg(rc);
            return r;
        }
    }
    return r;
}

CardWriteResult WriteMemberCard(const DeviceSettings &s, const QString &card, const AskYesNo &ask)
{
    const QString t = s.磁卡读写器类型.trimmed();
    // Same gate as the read wrapper: an unknown type writes nothing and returns the default
    // result.
    if (!isHceFlow(t) && t != kGhc715)
        return {};
    const auto port = PortNumber(s.磁卡读写器端口);
    if (!port) {
        CardWriteResult r;
        r.status = CardWriteStatus::Failed;
        r.message = kCardPortInvalid;
        return r;
    }
    return WriteMagneticCard(t, *port, s.磁卡读写器磁道, card, DefaultCardDevices(t, s.ports), ask);
}

} // namespace vt
