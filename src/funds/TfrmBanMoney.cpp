/*
 * Shift funds window: TfrmMoney in shift kind, recomputed for a given operator.
 */
#include "TfrmBanMoney.h"
#include <QLineEdit>

TfrmBanMoney::TfrmBanMoney(vt::TDM &dm, QWidget *parent) : TfrmMoney(dm, Kind::Shift, parent)
{
    setObjectName(QStringLiteral("TfrmBanMoney"));
}

void TfrmBanMoney::setOperator(const QString &name)
{
    operatorField()->setText(name.trimmed());
    refresh();
}
