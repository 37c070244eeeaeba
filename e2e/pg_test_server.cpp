// A PostgreSQL server for the browser tests of workspaces kept on a server: the unit
// tests' own test server, up while this program's standard input stays open. Prints one
// JSON line: {"port":…,"conninfo":"…","bindir":"…","root":"…"} or {"missing":true|false,"error":"…"}.
// However the test ends (even killed), the server stops and its directory goes.
#include <iostream>
#include <string>

#include "platform/data/pg_test_server.h"

namespace {

std::string Json(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20) out += c;
  }
  return out + "\"";
}

}  // namespace

int main() {
  using evidor::data::testing::PgTestServer;
  PgTestServer* server = PgTestServer::Get();
  if (!server) {
    std::cout << "{\"missing\":" << (PgTestServer::BinariesMissing() ? "true" : "false")
              << ",\"error\":" << Json(PgTestServer::Problem()) << "}" << std::endl;
    return 1;
  }
  std::cout << "{\"port\":" << server->Port() << ",\"conninfo\":" << Json(server->ConnInfo())
            << ",\"bindir\":" << Json(server->BinDir()) << ",\"root\":" << Json(server->Root())
            << "}" << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;  // the server stops as the program ends
}
