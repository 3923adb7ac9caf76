/*
 * Declares the window that sells or renews a member's monthly package. A member frame picks the
 * member, and a category list with all/some radio buttons and a range text say what the package
 * covers. Month, monthly-fee, total and date edits price the package and date it. The getters
 * expose the child widgets to callers, and runPayment lets them replace the TfrmMemBiaoMonthJZ
 * settlement dialog. The two bool flags mark whether a new package row is being entered and
 * whether the window is setting its own ticks, which tells self-made changes apart from the
 * user's.
 */
#pragma once
#include "members/Members.h"
#include <QWidget>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class TfrmMemBiaoMonthJZ;

namespace vt {
class MemberFrame;
class TDM;
}

// "会员包月": sells or renews a member's monthly package of services.
class TfrmMemBiaoMonth : public QWidget {
    Q_OBJECT
public:
    // The window keeps a reference to dm, so that TDM must outlive the window.
    explicit TfrmMemBiaoMonth(vt::TDM &dm, QWidget *parent = nullptr);

    vt::MemberFrame *memberFrame() const { return m_frame; }
    QCheckBox *openBox() const { return m_open; }
    QListWidget *categories() const { return m_list; }
    QPlainTextEdit *rangeEdit() const { return m_range; }
    QLineEdit *monthsEdit() const { return m_months; }
    QLineEdit *monthlyFeeEdit() const { return m_monthly; }
    QLineEdit *totalFeeEdit() const { return m_total; }
    QDateEdit *startEdit() const { return m_start; }
    QDateEdit *endEdit() const { return m_end; }
    QPushButton *okButton() const { return m_ok; }
    qint64 renewing() const { return m_renewOf; }

    // Runs the payment dialog; tests replace it. Returns false when cancelled.
    std::function<bool(TfrmMemBiaoMonthJZ &)> runPayment;

    // The 确定(&O) button.
    void post();
    // "全部选择" / "全部反选".
    void tickAll(bool on);

protected:
    // Overrides QWidget::closeEvent, so closing the window goes through this class's own handling
    // before or instead of the default close.
    void closeEvent(QCloseEvent *event) override;

private:
    void memberFound(const vt::MemberRow &row);
    void startPackage(const QDate &start, const QString &range);
    void release();
    void setEditable(bool editable);
    void showRange(const QString &range);
    void rangeFromTicks();
    void monthsChanged();
    void feeChanged();

    vt::TDM &m_dm;
    vt::MemberFrame *m_frame = nullptr;
    QCheckBox *m_open = nullptr;
    QLineEdit *m_oldStart = nullptr;
    QLineEdit *m_oldEnd = nullptr;
    QPlainTextEdit *m_range = nullptr;
    QRadioButton *m_all = nullptr;
    QRadioButton *m_some = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_tickAll = nullptr;
    QPushButton *m_untickAll = nullptr;
    QLineEdit *m_months = nullptr;
    QLineEdit *m_monthly = nullptr;
    QLineEdit *m_total = nullptr;
    QDateEdit *m_start = nullptr;
    QDateEdit *m_end = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_operator = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QStringList m_categories;
    // Starts at 0, which is what renewing() reports until the window sets another value.
    qint64 m_renewOf = 0;
    bool m_entering = false;   // a new package row is being entered
    bool m_syncing = false;    // ticks and radio buttons are being set by the window itself
};
