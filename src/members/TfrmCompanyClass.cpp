#include "TfrmCompanyClass.h"

TfrmCompanyClass::TfrmCompanyClass(vt::TDM &dm, QWidget *parent) : vt::TfrmDictionaryBase(dm, vt::CompanyClassDictionary(), parent) {}
