/*
 * Declares the reminder editor dialog. A caller constructs it, may call setSaveAllowed, then calls
 * startNew or editRow before exec. The accessors expose the widgets by role, and the private
 * helpers convert between those widgets and a map keyed by column. m_id holds the loaded row's ID,
 * which stays zero for a new reminder. m_saveAllowed starts true and decides whether saving is
 * enabled once a row is loaded or a member is accepted.
 */
#pragma once
#include "members/Members.h"
#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace vt {
class MemberFrame;
class TDM;
}

// "会员事件提醒信息": the editor of one member event reminder.
class TfrmMemWaringInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMemWaringInfo(vt::TDM &dm, QWidget *parent = nullptr);

    // A new reminder: defaults, member frame shown, save disabled until a member is chosen.
    void startNew();
    // An existing row: member frame hidden, save enabled when allowed. False when it is gone.
    bool editRow(qint64 id);
    // Set this before editRow or a member search, since both read the flag only at that moment.
    void setSaveAllowed(bool allowed) { m_saveAllowed = allowed; }

    vt::MemberFrame *memberFrame() const { return m_frame; }
    QLineEdit *numberEdit() const { return m_number; }
    QComboBox *kindBox() const { return m_kind; }
    QComboBox *stateBox() const { return m_state; }
    QTabWidget *pages() const { return m_pages; }
    // Returns null for an index out of range, through QList::value.
    QCheckBox *weekday(int i) const { return m_weekdays.value(i); }
    QComboBox *monthDayBox() const { return m_monthDay; }
    QDateEdit *onceDateEdit() const { return m_onceDate; }
    QCheckBox *onceDateSet() const { return m_onceSet; }
    QPlainTextEdit *contentEdit() const { return m_content; }
    QPushButton *saveButton() const { return m_save; }

    // "保存(&S)".
    void save();

private:
    void memberFound(const vt::MemberRow &row);
    void showKindPage();
    QVariantMap values() const;
    void setValues(const QVariantMap &row);

    vt::TDM &m_dm;
    vt::MemberFrame *m_frame = nullptr;
    QList<QPair<QString, QLineEdit *>> m_texts;   // column -> field
    QLineEdit *m_number = nullptr;
    QDateEdit *m_registered = nullptr;
    QPlainTextEdit *m_content = nullptr;
    QLineEdit *m_result = nullptr;
    QComboBox *m_kind = nullptr;
    QComboBox *m_state = nullptr;
    QTabWidget *m_pages = nullptr;
    QCheckBox *m_onceSet = nullptr;
    QDateEdit *m_onceDate = nullptr;
    // These are kept in ReminderWeekdays order, and the first is the focus target for weekday
    // errors.
    QList<QCheckBox *> m_weekdays;
    QComboBox *m_monthDay = nullptr;
    QComboBox *m_yearMonth = nullptr;
    QComboBox *m_yearDay = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    qint64 m_id = 0;
    bool m_saveAllowed = true;
};
