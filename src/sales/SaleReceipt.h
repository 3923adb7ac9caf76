#pragma once
#include "PostReturn.h"
#include "PostSale.h"
#include "devices/Receipt.h"

namespace vt {

// The sale receipt's body between the title rule and the footers, laid out for the path
// it goes to (the system printer's columns are wider) and the paper's `width` in columns
// (32 or 48). Every amount is printed whole: items that do not fit share no line.
ReceiptBody SaleReceiptBody(const SaleRecord &r, ReceiptPath path, int width = kReceiptWidth);

// The frame options of sale receipts: the port path's title rule is 4 dashes longer.
ReceiptOptions SaleReceiptOptions();

// Prints the receipt of a posted sale "小票打印份数" times when "是否有小票机" is on.
OpResult PrintSaleReceipt(const DeviceSettings &s, const SaleRecord &r);

// The return receipt: the sale receipt's frame and goods lines, then the refund.
ReceiptBody ReturnReceiptBody(const ReturnRecord &r, ReceiptPath path, int width = kReceiptWidth);
OpResult PrintReturnReceipt(const DeviceSettings &s, const ReturnRecord &r);

} // namespace vt
