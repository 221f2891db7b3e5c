// The module's registration script and its type library record, applied to a classes root.
#pragma once

#include <string>

class CClassesRoot;

// Writes every entry of the script with "%MODULE%" replaced by modulePath (force-removed keys
// are deleted first), then the type library record.
void RegisterModule(CClassesRoot& root, const std::string& modulePath);
// Removes what RegisterModule wrote; the roots ("CLSID", "TypeLib", "Interface") stay.
void UnregisterModule(CClassesRoot& root);
