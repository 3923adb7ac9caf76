#pragma once
#include <QDialog>

namespace vt { class Database; }

// One stored statistics row, every total read-only.
class TfrmMoneyInfo : public QDialog {
    Q_OBJECT
public:
    TfrmMoneyInfo(const vt::Database &db, qint64 id, QWidget *parent = nullptr);
    QString valueText(const QString &column) const;
};
