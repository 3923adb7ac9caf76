#pragma once
#include "app/TDM.h"
#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace vt::bench {

enum class Engine { Sqlite, Pg };
// SQLite always; PostgreSQL too when VT_TEST_PG names a server.
std::vector<std::pair<std::string, Engine>> engines();

// A shop's member file as the program leaves it: the schema made by the program, 200 000
// members written by bulk SQL in no friendly order (numbers scattered over the keys), five
// levels, introducer chains, cards with and without expiry. Then the program is started on
// it (TDM::openWith, as vtmember opens its database); the benchmark adds no statistics of
// its own. Built once per engine and kept for the run. SQLite commits are synced
// (synchronous=FULL). VT_BENCH_NO_STATS=1: the SQLite file's statistics are removed after the
// start (the state a program that never analysed its database leaves; for a run of its own).
constexpr int kMembers = 200000;
TDM &memberFile(Engine engine);

QString memberNo(int i);     // "0001" + 6 digits
QString cardNo(int i);       // "8" + 7 digits, scattered
// Members that take a top-up: stored-value, no expiry, in use.
bool isPlainStoredValue(int i);

} // namespace vt::bench
