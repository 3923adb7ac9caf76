#include "TfrmPaperClass.h"

TfrmPaperClass::TfrmPaperClass(vt::TDM &dm, QWidget *parent) : vt::TfrmDictionaryBase(dm, vt::PaperClassDictionary(), parent) {}
