#pragma once
#include "framework/Database.h"

namespace vt {

// A PostgreSQL server named libpq-style ("host=… port=… user=… password=… dbname=…"),
// as the test and benchmark programs take it from VT_TEST_PG; unnamed keys keep the
// local defaults.
ConnectionSettings postgresFromKeywords(const QString &keywords);

// libpq's sslmode (disable, allow, prefer, require, verify-ca, verify-full), carried in
// ConnectionSettings::options as "sslmode=…"; empty when none is set, and libpq then reads
// PGSSLMODE (else "prefer").
const QStringList &sslModes();
QString sslModeOf(const ConnectionSettings &s);
// `s` with its sslmode replaced; an empty mode removes it.
ConnectionSettings withSslMode(ConnectionSettings s, const QString &mode);

} // namespace vt
