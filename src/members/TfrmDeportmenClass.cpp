#include "TfrmDeportmenClass.h"

TfrmDeportmenClass::TfrmDeportmenClass(vt::TDM &dm, QWidget *parent) : vt::TfrmDictionaryBase(dm, vt::DepartmentClassDictionary(), parent) {}
