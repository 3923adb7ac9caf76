#pragma once
#include "framework/Database.h"
#include <QString>

namespace vt::bench {

// A shop's data as its files hold it, for sheets to import and for pick-list texts.
// Member names: surname by its frequency among the population, then one or two given-name
// characters; card numbers: mobile numbers (11 digits, the carriers' prefixes); member
// numbers: the shop prefix "0001" and six running digits; goods: numbers the same way,
// EAN-13 barcodes, names of a brand and a kind. Rows go in in random order.
QString shopMemberName(quint32 seed, int i);
QString shopCardNumber(quint32 seed, int i);
QString shopMemberNumber(int i);

// `rows` members (or goods) by bare SQL into an open transaction of `db`; all members are
// registered on one day by one operator with a card deposit.
void insertShopMembers(Database &db, int rows, quint32 seed);
void insertShopGoods(Database &db, int rows, quint32 seed);

} // namespace vt::bench
