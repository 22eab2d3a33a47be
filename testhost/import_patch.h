// Replaces an entry of a loaded module's import table, so the test host can watch
// calls that would otherwise leave the machine or block the run (the shell's tray
// call, web pages, message boxes) without any test seam in the module itself.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testhost {

struct ImportedFunction {
  std::string dll;
  std::string function;
};

// Every function the module imports by name, in the order of its import table.
std::vector<ImportedFunction> ListImports(HMODULE module);

// Points the module's import of `function` from `dll` at `replacement`; returns the
// address it had, or null when the module does not import it.
void* ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement);

// Points every import of `function` by the module, from whichever DLL (a name that
// comes from kernel32 in one module comes from an API set in another), at
// `replacement`; returns how many entries it set.
int ReplaceImportFromAny(HMODULE module, const char* function, void* replacement);

}  // namespace testhost
