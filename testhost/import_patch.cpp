/*
 * Walks the import table of a module already loaded in this process, either to list its named
 * imports or to overwrite the address its calls go through. Each imported DLL has two tables in
 * step: one keeps the names, the other holds the addresses the loader filled in. A search matches
 * in the first and writes to the same position in the second. Only calls through that table are
 * redirected; an address the module got from GetProcAddress is not.
 */
#include "testhost/import_patch.h"

#include <string.h>

namespace testhost {
namespace {

// Offsets in the headers count from the module's load address, which is what an HMODULE holds.
template <typename T>
T* At(HMODULE module, DWORD offset) {
  return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + offset);
}

void* WriteThunk(IMAGE_THUNK_DATA* thunk, void* replacement) {
  void* previous = reinterpret_cast<void*>(thunk->u1.Function);
  DWORD protection;
  // The loader may leave the table read-only, so the page is made writable for the one store and
  // then given back its former protection.
  VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, PAGE_READWRITE, &protection);
  thunk->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
  VirtualProtect(&thunk->u1.Function, sizeof thunk->u1.Function, protection, &protection);
  return previous;
}

IMAGE_IMPORT_DESCRIPTOR* FirstImport(HMODULE module) {
  IMAGE_DOS_HEADER* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module);
  IMAGE_NT_HEADERS* nt = At<IMAGE_NT_HEADERS>(module, dos->e_lfanew);
  IMAGE_DATA_DIRECTORY directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // A module without imports has a zero here; the callers' loops take the null as an empty table.
  if (directory.VirtualAddress == 0) return nullptr;
  return At<IMAGE_IMPORT_DESCRIPTOR>(module, directory.VirtualAddress);
}

}  // namespace

std::vector<ImportedFunction> ListImports(HMODULE module) {
  std::vector<ImportedFunction> imports;
  IMAGE_IMPORT_DESCRIPTOR* import = FirstImport(module);
  for (; import != nullptr && import->Name != 0; ++import) {
    for (IMAGE_THUNK_DATA* names = At<IMAGE_THUNK_DATA>(module, import->OriginalFirstThunk);
         names->u1.AddressOfData != 0; ++names) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      IMAGE_IMPORT_BY_NAME* byName = At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
      imports.push_back(ImportedFunction{At<char>(module, import->Name), reinterpret_cast<const char*>(byName->Name)});
    }
  }
  return imports;
}

// The DLL's name is compared without regard to case, the function's exactly. The search ends at
// the first match.
void* ReplaceImport(HMODULE module, const char* dll, const char* function, void* replacement) {
  IMAGE_IMPORT_DESCRIPTOR* import = FirstImport(module);
  for (; import != nullptr && import->Name != 0; ++import) {
    if (_stricmp(At<char>(module, import->Name), dll) != 0) continue;
    IMAGE_THUNK_DATA* names = At<IMAGE_THUNK_DATA>(module, import->OriginalFirstThunk);
    IMAGE_THUNK_DATA* addresses = At<IMAGE_THUNK_DATA>(module, import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
      // An import by ordinal has no name to compare; its value is a number, not an offset to
      // follow.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      IMAGE_IMPORT_BY_NAME* byName = At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
      if (strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) return WriteThunk(addresses, replacement);
    }
  }
  return nullptr;
}

int ReplaceImportFromAny(HMODULE module, const char* function, void* replacement) {
  int replaced = 0;
  IMAGE_IMPORT_DESCRIPTOR* import = FirstImport(module);
  for (; import != nullptr && import->Name != 0; ++import) {
    // Without the names' table the entries cannot be told apart once bound.
    if (import->OriginalFirstThunk == 0) continue;
    IMAGE_THUNK_DATA* names = At<IMAGE_THUNK_DATA>(module, import->OriginalFirstThunk);
    IMAGE_THUNK_DATA* addresses = At<IMAGE_THUNK_DATA>(module, import->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      IMAGE_IMPORT_BY_NAME* byName = At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(names->u1.AddressOfData));
      if (strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      // The former address is dropped, so a replacement that passes calls on must get the real
      // function elsewhere.
      WriteThunk(addresses, replacement);
      ++replaced;
    }
  }
  return replaced;
}

}  // namespace testhost
