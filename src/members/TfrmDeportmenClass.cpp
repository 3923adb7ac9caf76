/*
 * Opens the dictionary editor for member department types (会员部门类型).
 */
#include "TfrmDeportmenClass.h"
#include "Dictionaries.h"

TfrmDeportmenClass::TfrmDeportmenClass(vt::TDM &dm, QWidget *parent) : vt::TfrmDictionaryBase(dm, vt::DepartmentClassDictionary(), parent) {}
