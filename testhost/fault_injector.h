// Makes one call of one imported function of the loaded module fail, the way that
// function documents its failure, through the module's import table; and counts every
// call of every import that can fail. The functions come from the module's own import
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

// The `call`-th call (from 1) of `function` fails; 0 fails none.
void FailOneCall(const std::string& function, int call);
int CallCount(const std::string& function);
// Whether the chosen call has happened (and failed).
bool FaultFired();

// What the module made through its imports, to check none is left after unload.
const std::vector<HMENU>& MenusMade();
const std::vector<HBRUSH>& BrushesMade();
const std::vector<UINT_PTR>& ThreadTimersMade();

}  // namespace testhost
