#pragma once
#include "devices/DeviceSettings.h"
#include "members/Members.h"
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vt {

class MemberCardReader;
class TDM;

// The member part every member-account window shares: the member field with its caption,
// the "读卡" button (ReadMemberCard: a magnetic card is read and looked up; with only an
// ID card reader the button starts and stops continuous reading), the pick button (the
// member pick list with the window's fixed condition) and the read-only member panel.
//
// A lookup (Enter in the field, a card read, a pick) emits memberFound or memberNotFound;
// the window applies its own checks, then calls showMember() for an accepted member or
// clearMember() and focusMemberField() for a refused one.
class MemberFrame : public QWidget {
    Q_OBJECT
public:
    struct PanelField {
        QString caption;
        QString column;              // column of 会员档案
        bool highlight = false;
    };
    // 会员编号, 会员卡号, 会员姓名, 会员类型, 有效证件, 证件号码, 联系电话, 联系手机, 联系邮箱,
    // 其它联系方式, 卡内金额 (highlighted), 卡内次数, 消费积分, 办卡押金, 店号, 登记日期, and
    // 住址 last, where it can take a whole row.
    static QList<PanelField> defaultPanel();

    MemberFrame(TDM &dm, const QString &fixedCondition, QWidget *parent = nullptr,
                const QList<PanelField> &panel = defaultPanel(),
                const QString &caption = QStringLiteral("会员(卡)编号【F2】:"),
                const QString &readCaption = QStringLiteral("读卡【F1】"));
    ~MemberFrame() override;

    // Keys on the host window (and its children): readKey runs the read button when it is
    // enabled, fieldKey selects the member field.
    void installKeys(QWidget *host, const QKeySequence &readKey = QKeySequence(Qt::Key_F1),
                     const QKeySequence &fieldKey = QKeySequence(Qt::Key_F2));
    // The workstation's card devices (read from the parameters when the frame is made).
    void setDeviceSettings(const DeviceSettings &s);

    QLineEdit *memberEdit() const { return m_edit; }
    QPushButton *readButton() const { return m_read; }
    QToolButton *pickButton() const { return m_pick; }
    QGroupBox *panel() const { return m_panel; }
    // The text a panel field shows (by column), for tests and the windows.
    QString panelText(const QString &column) const;

    // Looks the text up as Enter in the field does.
    void lookUp(const QString &text);
    void showMember(const MemberRow &row);
    void clearMember();
    const MemberRow &member() const { return m_member; }
    bool hasMember() const { return !m_member.isEmpty(); }
    void focusMemberField();
    void stopReading();
    // The pick list's fixed condition, for windows that switch modes.
    void setFixedCondition(const QString &condition) { m_condition = condition; }
    // Asks the member's password with TfrmInput when it has one; true when it has none or
    // the right one was typed.
    bool askPassword(const MemberRow &row);

signals:
    void memberFound(const vt::MemberRow &row);
    void memberNotFound(const QString &text);

private:
    void readCard();
    void pickMember();

    TDM &m_dm;
    QString m_condition;
    QString m_readCaption;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_read = nullptr;
    QToolButton *m_pick = nullptr;
    QGroupBox *m_panel = nullptr;
    QList<PanelField> m_fields;
    QList<QLineEdit *> m_values;
    MemberCardReader *m_reader = nullptr;
    MemberRow m_member;
};

} // namespace vt
