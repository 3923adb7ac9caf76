/*
 * Dictionary window for storage places, driven by PosClassDictionary's definition.
 */
#include "TfrmPosClass.h"
#include "GoodsDictionaries.h"

TfrmPosClass::TfrmPosClass(vt::TDM &dm, QWidget *parent) : vt::TfrmDictionaryBase(dm, vt::PosClassDictionary(), parent)
{
    setObjectName(QStringLiteral("TfrmPosClass"));
}
