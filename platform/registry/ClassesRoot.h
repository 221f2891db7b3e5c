// The per-user classes root: where the selector module registers itself and where the host looks
// its class id up. A key is a path of names joined by "\" (case-insensitive, as the component
// registry has it); each key holds named string values, the default value under the empty name.
//
// On disk it is one INI-like file, $XDG_CONFIG_HOME/Orvalen/classes.ini: one section per key,
// "@=" for the default value, "name=value" for the others, with "%", "=", "@", "[", "]", ";", "#",
// line ends and other control characters written as %HH. Saves replace the file atomically.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CClassesRoot {
public:
    // $XDG_CONFIG_HOME/Orvalen/classes.ini, or ~/.config/Orvalen/classes.ini.
    static std::string DefaultPath();

    explicit CClassesRoot(std::string path = DefaultPath());
    CClassesRoot(const CClassesRoot&) = delete;
    CClassesRoot& operator=(const CClassesRoot&) = delete;
    virtual ~CClassesRoot();

    // Holds an exclusive lock on the store (a ".lock" file beside it) until this object is
    // destroyed, so that two registrations do not lose each other's load-change-save.
    bool Lock();
    // A missing file is an empty store. A file that cannot be read or parsed leaves the store
    // empty and returns false: callers must not save over it.
    bool Load();
    // Writes a temporary file beside the store and renames it over the store.
    bool Save();

    bool HasKey(const std::string& key) const;
    // Creates the key and every missing key above it. False for a malformed path.
    bool CreateKey(const std::string& key);
    // Creates the key when needed; the empty name stands for the default value.
    bool SetValue(const std::string& key, const std::string& name, const std::string& value);
    std::optional<std::string> GetValue(const std::string& key, const std::string& name = "") const;
    void DeleteValue(const std::string& key, const std::string& name);
    // Removes the key with everything below it.
    void DeleteTree(const std::string& key);
    // Immediate subkey names in case-insensitive order (the top-level keys for the empty key);
    // value names (empty for the default value) in the order they were first set.
    std::vector<std::string> SubKeys(const std::string& key) const;
    std::vector<std::string> ValueNames(const std::string& key) const;

    const std::string& Path() const { return path; }
    const std::string& ErrorText() const { return errorText; }

private:
    struct CaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Values = std::vector<std::pair<std::string, std::string>>;

    static bool ValidKey(const std::string& key);
    bool Parse(const std::string& text);
    std::string Serialise() const;
    bool Fail(const std::string& text);

    std::string path;
    std::map<std::string, Values, CaseLess> keys;
    std::string errorText;
    int lockFd = -1;
};
