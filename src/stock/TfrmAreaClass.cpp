/*
 * A dictionary window whose table and fields come from AreaClassDictionary().
 */
#include "TfrmAreaClass.h"
#include "GoodsDictionaries.h"

TfrmAreaClass::TfrmAreaClass(vt::TDM &dm, QWidget *parent) : vt::TfrmDictionaryBase(dm, vt::AreaClassDictionary(), parent)
{
    setObjectName(QStringLiteral("TfrmAreaClass"));
}
