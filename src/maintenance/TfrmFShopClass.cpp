/*
 * The shop dictionary form: the shared dictionary base, driven by ShopDictionary's definition.
 */
#include "TfrmFShopClass.h"
#include "Shops.h"

TfrmFShopClass::TfrmFShopClass(vt::TDM &dm, QWidget *parent) : vt::TfrmDictionaryBase(dm, vt::ShopDictionary(), parent)
{
    setObjectName(QStringLiteral("TfrmFShopClass"));
}
