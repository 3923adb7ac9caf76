/*
 * Opens the dictionary editor for member unit types (会员单位类型).
 */
#include "TfrmCompanyClass.h"
#include "Dictionaries.h"

TfrmCompanyClass::TfrmCompanyClass(vt::TDM &dm, QWidget *parent) : vt::TfrmDictionaryBase(dm, vt::CompanyClassDictionary(), parent) {}
