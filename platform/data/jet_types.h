#pragma once
// The one table of column types: the Jet type names inventories are designed with, the
// declared types an inventory file keeps them under (chosen so that text stays text:
// a bare MEMO would let the engine turn '00123' into 123), and the field kinds the
// dataset layer reports for them.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/field_type.h"

namespace evidor::data {

class Connection;

struct JetType {
  std::string_view jet;       // Jet DDL name: "COUNTER", "TEXT", …
  std::string_view declared;  // declared type in the file; "TEXT" takes "(n)" after it
  FieldType field_type;       // kind a column of this type reports
  std::string_view server;    // type on a PostgreSQL server; "character varying" takes "(n)"
  FieldType server_type;      // kind a column of the server's type reports
};

// COUNTER, LONG, SHORT, BYTE, DOUBLE, SINGLE, CURRENCY, DATETIME, BIT, TEXT, MEMO, OLE.
std::span<const JetType> JetTypes();

// The server's type for a Jet type name ("COUNTER" -> an identity key, "TEXT(50)" ->
// "character varying(50)", "BIT" -> "boolean"); a suffix after the type is kept, a byte
// column gets its range as a check of the column `column`.
std::string ServerTypeForJet(std::string_view jet_type, std::string_view column);

// The server's type for a column of the given kind (and text size) of an inventory
// file: what an import puts on the server. ftAutoInc is an identity column.
std::string ServerTypeForKind(FieldType kind, int size);

// Declared type for a Jet type name ("LONG" -> "INT", "TEXT(50)" -> "TEXT(50)",
// "COUNTER" -> "INTEGER PRIMARY KEY AUTOINCREMENT"); names ignore case. An unknown
// name raises Error.
std::string DeclaredTypeForJet(std::string_view jet_type);

// Kind of a column from its declared type (names and synonyms ignore case; "TEXT(50)"
// is ftString of size 50). `autoincrement_key` marks a column that is the table's
// rowid key, which is ftAutoInc whatever its declared type. Unknown names: ftUnknown
// when empty, else ftString for types with text affinity and ftFloat/ftInteger by
// the engine's affinity rules.
FieldType FieldTypeForDeclared(std::string_view declared, bool autoincrement_key = false);
// The n of "TEXT(n)", "VARCHAR(n)", "CHAR(n)"; 0 when there is none.
int DeclaredSize(std::string_view declared);

// A key the user types (a code list's numeric code) is "LONG PRIMARY KEY"; only COUNTER
// makes the engine number the records itself.
struct JetColumn {
  std::string name;
  std::string jet_type;  // "COUNTER", "TEXT(50)", "LONG NOT NULL", … (a suffix after
                         // the type name is kept: NOT NULL, DEFAULT …, PRIMARY KEY)
};

// "[name]": the one check of a table, column or index name composed into a statement.
// Brackets have no escape in the engine, so a name holding "]" raises Error.
std::string Bracket(std::string_view name);

// "create table [name] ([col] TYPE, …)" with the declared types of the table above.
std::string CreateTableSql(std::string_view table, const std::vector<JetColumn>& columns);
// The same for a PostgreSQL server: names quoted, the server's types.
std::string CreateServerTableSql(std::string_view table, const std::vector<JetColumn>& columns);
// Creates the table in the connection's inventory (file or server).
void CreateTable(Connection& connection, std::string_view table,
                 const std::vector<JetColumn>& columns);

}  // namespace evidor::data
