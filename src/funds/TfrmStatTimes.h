#pragma once
#include "funds/Statistics.h"
#include <QDialog>

class QComboBox;
class QLineEdit;
namespace vt { class TDM; }

// The dialogs that add or refresh one stored statistics row: a day, a month or a year.
class TfrmStatTimes : public QDialog {
    Q_OBJECT
public:
    // The refresh variant starts from an existing row's dates, name and shop.
    struct Start {
        QDate first;
        QString name;
        QString shop;
    };
    TfrmStatTimes(vt::TDM &dm, vt::StatsKind kind, bool refresh, const Start &start = {}, QWidget *parent = nullptr);
    // "确定(&O)": runs the statistics; true when a row was stored.
    bool confirm();
    bool stored() const { return m_stored; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *dateField() const { return m_date; }
    QComboBox *yearBox() const { return m_year; }
    QComboBox *monthBox() const { return m_month; }
    QComboBox *shopBox() const { return m_shop; }

private:
    vt::StatsRequest request() const;
    void refillName();

    vt::TDM &m_dm;
    vt::StatsKind m_kind;
    bool m_refresh;
    bool m_stored = false;
    QLineEdit *m_date = nullptr;
    QComboBox *m_year = nullptr;
    QComboBox *m_month = nullptr;
    QComboBox *m_shop = nullptr;
    QLineEdit *m_name = nullptr;
};

class TfrmDayTimes : public TfrmStatTimes {
    Q_OBJECT
public:
    TfrmDayTimes(vt::TDM &dm, bool refresh, const Start &start = {}, QWidget *parent = nullptr)
        : TfrmStatTimes(dm, vt::StatsKind::Day, refresh, start, parent) { setObjectName(QStringLiteral("TfrmDayTimes")); }
};

class TfrmMonthTimes : public TfrmStatTimes {
    Q_OBJECT
public:
    TfrmMonthTimes(vt::TDM &dm, bool refresh, const Start &start = {}, QWidget *parent = nullptr)
        : TfrmStatTimes(dm, vt::StatsKind::Month, refresh, start, parent) { setObjectName(QStringLiteral("TfrmMonthTimes")); }
};

class TfrmYearTimes : public TfrmStatTimes {
    Q_OBJECT
public:
    TfrmYearTimes(vt::TDM &dm, bool refresh, const Start &start = {}, QWidget *parent = nullptr)
        : TfrmStatTimes(dm, vt::StatsKind::Year, refresh, start, parent) { setObjectName(QStringLiteral("TfrmYearTimes")); }
};
