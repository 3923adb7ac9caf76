#pragma once
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vt {

class TDM;

// The shop information window (caption "店铺信息"): the shop's number, name and contact
// columns of the parameter row. Each input's objectName is its column.
class TfrmShopInfo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmShopInfo(TDM &dm, QWidget *parent = nullptr);

    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void load();
    void save();

    TDM &m_dm;
    QLineEdit *m_name;
    QLineEdit *m_phone;
    QLineEdit *m_fax;
    QLineEdit *m_zip;
    QLineEdit *m_address;
    QPlainTextEdit *m_note;
    QLineEdit *m_number;
    QPushButton *m_save;
    QPushButton *m_cancel;
};

} // namespace vt
