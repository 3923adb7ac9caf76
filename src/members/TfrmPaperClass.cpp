/*
 * Opens the identity-document type dictionary in the shared dictionary editor.
 */
#include "TfrmPaperClass.h"
#include "Dictionaries.h"

TfrmPaperClass::TfrmPaperClass(vt::TDM &dm, QWidget *parent) : vt::TfrmDictionaryBase(dm, vt::PaperClassDictionary(), parent) {}
