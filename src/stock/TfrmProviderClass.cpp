/*
 * Dictionary window for suppliers, driven by ProviderDictionary's definition.
 */
#include "TfrmProviderClass.h"
#include "GoodsDictionaries.h"

TfrmProviderClass::TfrmProviderClass(vt::TDM &dm, QWidget *parent) : vt::TfrmDictionaryBase(dm, vt::ProviderDictionary(), parent)
{
    setObjectName(QStringLiteral("TfrmProviderClass"));
}
