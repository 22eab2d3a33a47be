// Makes one call of one imported function of the loaded module fail, the way that
// function documents its failure, through the module's import table; and counts the
// calls of every import that can fail by call site: the place in the module that
// called it, as the return address's offset from the module's base (the same in every
// process that loads the same file). The functions come from the module's own import
// table: each has a failure recipe here or is excluded with its reason, and an import
// with neither is reported, so a new import cannot slip past the sweep.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testhost {

struct ExcludedImport {
  std::string function;
  const char* reason;
};

struct ImportSurvey {
  std::vector<std::string> failable;  // in the order of the import table
  std::vector<ExcludedImport> excluded;
  std::vector<std::string> unknown;  // neither a recipe nor an exclusion
};

// Puts a counting wrapper over each import with a recipe (after the recorders, which
// the wrappers call on to). Counts start at zero.
ImportSurvey InstallFaultInjector(HMODULE module);

struct CallSite {
  std::string function;
  unsigned offset;  // of the return address, from the module's base
  int calls;
};

// The `call`-th call (from 1) made from the site at `offset` to `function` fails; a
// `call` of 0 fails none.
void FailOneCall(const std::string& function, unsigned offset, int call);
// Each site that called a failable import so far, in the order each was first reached.
std::vector<CallSite> CallSites();
// Whether the chosen call has happened (and failed).
bool FaultFired();
// The object a refused release was asked to release (the menu of a refused
// DestroyMenu, the brush of a refused DeleteObject, the dialog of a refused
// EndDialog, the window of a refused DestroyWindow, the socket of a refused
// closesocket), or null: it cannot but stay.
void* RefusedObject();

// What the module made through its imports, to check none is left after unload.
const std::vector<HMENU>& MenusMade();
const std::vector<HBRUSH>& BrushesMade();
const std::vector<UINT_PTR>& ThreadTimersMade();

}  // namespace testhost
