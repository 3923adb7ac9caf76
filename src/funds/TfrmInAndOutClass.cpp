#include "TfrmInAndOutClass.h"
#include "DailyIo.h"

TfrmInAndOutClass::TfrmInAndOutClass(vt::TDM &dm, QWidget *parent)
    : vt::TfrmDictionaryBase(dm, vt::DailyIoTypeDictionary(), parent)
{
    setObjectName(QStringLiteral("TfrmInAndOutClass"));
}
