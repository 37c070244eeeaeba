// The import as a program of its own, until the host program takes it as a sub-command.
#include "tools/import/importer.h"

int main(int argc, char** argv) { return evidor::import::RunImportCommand(argc, argv); }
