#pragma once
#include "devices/Receipt.h"
#include "members/Members.h"
#include "members/widgets/MemberFrame.h"
#include <QWidget>
#include <functional>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vt {
class TDM;
}

// A window that does one thing to one member at a time: the member frame on top, a box
// of fields below it, then the action and 取消(&C) buttons (with, where the window wants
// it, a line that keeps telling what was just posted). Esc and 取消 close it. The fields
// can be typed into only while a member is taken.
class MemberActionWindow : public QWidget {
    Q_OBJECT
public:
    vt::MemberFrame *memberFrame() const { return m_frame; }

protected:
    MemberActionWindow(vt::TDM &dm, const QString &objectName, const QString &title, QWidget *parent);

    // The member frame with its pick-list condition; `readKey` runs the read button.
    void buildFrame(const QString &pickCondition, const QList<vt::MemberFrame::PanelField> &panel,
                    const QString &caption, const QString &readCaption, const QKeySequence &readKey);
    void buildFrame(const QString &pickCondition);
    // The box of fields (read-only ones look like the member panel).
    QGroupBox *buildBox(const QString &title);
    // A caption and its field in column pair `col` of the box (0 or 1), `span` columns wide.
    QLineEdit *addField(const QString &caption, const QString &name, int row, int col, bool readOnly, int span = 1,
                        QLabel **label = nullptr);
    // 日期 (today) and 操作员 of the posting, read-only.
    void addDateAndOperator(const QString &dateCaption, int dateRow, int dateCol, int operatorRow, int operatorCol);
    // The buttons, then everything put together: Enter walks `enterChain` (skipping
    // read-only fields) and ends on the action button, unless the last field's Enter is
    // the window's own (`lastOwnsEnter`).
    void finish(const QString &actionCaption, const QString &actionName, bool postedLine, const QSize &size,
                const QList<QLineEdit *> &enterChain, bool lastOwnsEnter = false);

    // The member the frame found: the window checks it and calls take() or refuse().
    virtual void memberFound(const vt::MemberRow &row) = 0;
    // The action button.
    virtual void act() = 0;
    // Which fields can be typed into with (or without) a member.
    virtual void setEditable(bool editable) = 0;
    static void makeEditable(const QList<QLineEdit *> &edits, bool editable);

    // Shows the member, opens the fields and puts the cursor in `first`.
    void take(const vt::MemberRow &row, QLineEdit *first);
    void refuse(const QString &message);
    // Lets the member go: frame empty, fields closed, cursor in the member field.
    void release();
    static void focusEdit(QLineEdit *e);
    // After a posting: the receipt (when `print`) and the drawer (when `drawer`); failures
    // are reported and undo nothing.
    void receiptAndDrawer(bool print, const vt::ReceiptBody &body, bool drawer);

    void closeEvent(QCloseEvent *event) override;

    vt::TDM &m_dm;
    vt::MemberFrame *m_frame = nullptr;
    QGroupBox *m_box = nullptr;
    QGridLayout *m_grid = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_operator = nullptr;
    QPushButton *m_action = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_posted = nullptr;     // only with `postedLine`
    QString m_notFound;             // said when the typed member is not found
};
