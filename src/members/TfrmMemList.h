#pragma once
#include <QDialog>
#include <QString>

namespace vt { class Database; }

// What the member pick list returns; empty number when the user cancelled.
struct MemberChoice {
    QString number, card, name;
    bool chosen() const { return !number.isEmpty(); }
};

class TfrmMemListPrivate;

// The member pick list: a filterable grid of members restricted by a fixed condition.
class TfrmMemList : public QDialog {
    Q_OBJECT
public:
    // fixedCondition is a program-given SQL condition ("" for none); typed filter text is bound.
    TfrmMemList(const vt::Database &db, const QString &fixedCondition, QWidget *parent = nullptr);
    ~TfrmMemList() override;
    MemberChoice choice() const;
    // A search for the latest typed text is still running (in the background: typing on
    // interrupts it and starts the next).
    bool searching() const;
    // Opens the list modally below anchor; returns the chosen member or an empty choice.
    static MemberChoice pick(const vt::Database &db, const QString &fixedCondition, QWidget *anchor);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refill();
    void choose();
    TfrmMemListPrivate *d;
};
