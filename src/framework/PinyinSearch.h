#pragma once
#include "Database.h"
#include "TextSearch.h"
#include <QString>
#include <QStringList>

namespace vt {

// The goods names a typed code stands for when their characters are read in any of their
// ways (重庆小面 by ZQXM as well as by its stored CQXM). A table of its own, keyed by name,
// holds for every goods name one row with an empty code, and for each reading that differs
// from the usual one the tails of that code (from every letter where it differs), so that
// "a code containing the term" is a range of one index. Names not yet noted are only found
// by their stored code.
namespace pinyinsearch {

inline const QString kTable = QStringLiteral("商品拼音备选");

// Creates the table if missing and fills it from the goods names. Call inside the
// schema's transaction. Throws DbError.
void ensure(Database &db);
bool present(const Database &db);
// Notes the names (again): their rows are replaced. Call inside the writer's transaction.
void note(Database &db, const QStringList &names);
// Notes the goods names that have no rows yet; the number noted. Throws DbError.
int noteMissing(Database &db);

// "名称 IN (…)": the names whose other readings contain `term`; empty when the term cannot be
// a code of letters (no letter, or a character no code holds) or the table is missing.
SqlCondition namesTypedAs(const Database &db, const QString &term);

} // namespace pinyinsearch
} // namespace vt
