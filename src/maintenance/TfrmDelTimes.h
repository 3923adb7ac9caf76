#pragma once
#include <QDialog>
#include <QList>

class QCheckBox;
class QDateEdit;
namespace vt { class TDM; }

// "过期数据清理": a day range and the categories whose documents of that range go.
class TfrmDelTimes : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDelTimes(vt::TDM &dm, QWidget *parent = nullptr);
    QDateEdit *fromEdit() const { return m_from; }
    QDateEdit *toEdit() const { return m_to; }
    QCheckBox *box(const QString &caption) const;

private:
    void run();

    vt::TDM &m_dm;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QList<QCheckBox *> m_boxes;
};
