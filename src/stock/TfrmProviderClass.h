#pragma once
#include "app/TfrmDictionaryBase.h"

// The suppliers (供应商档案) with their contact fields, offered by the goods editor and the stock documents.
class TfrmProviderClass : public vt::TfrmDictionaryBase {
    Q_OBJECT
public:
    explicit TfrmProviderClass(vt::TDM &dm, QWidget *parent = nullptr);
};
