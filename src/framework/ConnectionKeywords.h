#pragma once
#include "framework/Database.h"

namespace vt {

// A PostgreSQL server named libpq-style ("host=… port=… user=… password=… dbname=…"),
// as the test and benchmark programs take it from VT_TEST_PG; unnamed keys keep the
// local defaults.
ConnectionSettings postgresFromKeywords(const QString &keywords);

} // namespace vt
