#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
namespace vt { class TDM; }

// "日常收支信息": adds or changes one daily income or expense entry.
class TfrmEveryDayIoInfo : public QDialog {
    Q_OBJECT
public:
    // id 0: new entries, one after the other.
    TfrmEveryDayIoInfo(vt::TDM &dm, qint64 id, QWidget *parent = nullptr);
    bool saved() const { return m_saved; }
    // "保存并添加下一个(&N)" (next) and "保存(&O)".
    bool save(bool next);
    QLineEdit *dateField() const { return m_date; }
    QComboBox *typeBox() const { return m_type; }
    QLineEdit *amountField() const { return m_amount; }
    QLineEdit *infoField() const { return m_info; }
    QLineEdit *handlerField() const { return m_handler; }

private:
    void startNew();
    vt::TDM &m_dm;
    qint64 m_id;
    bool m_saved = false;
    QLineEdit *m_date = nullptr;
    QComboBox *m_type = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_info = nullptr;
    QLineEdit *m_handler = nullptr;
    QLineEdit *m_registered = nullptr;
    QLineEdit *m_operator = nullptr;
};
