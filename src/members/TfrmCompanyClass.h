/*
 * Declares the member unit dictionary window (会员单位类型).
 */
#pragma once
#include "app/TfrmDictionaryBase.h"

// The member units (会员单位类型).
class TfrmCompanyClass : public vt::TfrmDictionaryBase {
    Q_OBJECT
public:
    explicit TfrmCompanyClass(vt::TDM &dm, QWidget *parent = nullptr);
};
