/*
 * Keeps a tree of backslash-separated keys, each with an ordered list of named string values, in a
 * map ordered without regard to ASCII case, and stores it as a text file of bracketed sections
 * with percent escapes. Load reads the file, and Parse rebuilds the map through CreateKey and
 * SetValue. Save writes Serialise's text to a temporary file and renames it over the original.
 * Lock takes an exclusive flock on a sibling ".lock" file and holds it until the object is
 * destroyed; Load and Save do not take it themselves. Failures record a message in errorText
 * through Fail.
 */
#include "ClassesRoot.h"

#include "SettingsFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool StartsNoCase(const std::string& text, const std::string& prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Control bytes and DEL are escaped, as are the characters the file format gives meaning to: '%'
// escapes, '=' splits, '@' names the unnamed value, brackets make sections, and ';' and '#' start
// comments.
bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == 0x7F || std::strchr("%=@[];#", c) != nullptr;
}

// Leading and trailing blanks are escaped too, so a reader may trim lines freely.
std::string Encode(const std::string& text)
{
    // Each escaped byte becomes '%' and two uppercase hex digits, so " a=b" becomes "%20a%3Db". A
    // one-character blank is both first and last, so it is escaped as well.
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool edgeBlank = (c == ' ' || c == '\t') && (i == 0 || i + 1 == text.size());
        if (NeedsEscape(c) || edgeBlank) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += char(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// Rejects a '%' without two hex digits after it, such as a trailing "%4" or "%zz"; hex digits of
// either case are accepted.
std::optional<std::string> Decode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

// Carriage returns are stripped so CRLF files parse the same; a line of only blanks becomes empty.
std::string Trim(const std::string& line)
{
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

// The folder part of a path: "/a/b.ini" gives "/a", "/b.ini" gives "/", and a bare name gives ".".
std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Creates the folder and its missing parents, private to the user.
bool MakeFolders(const std::string& folder)
{
    // Starting the search at 1 skips the root slash, so "/a/b" makes "/a" and then "/a/b". A part
    // that already exists is accepted whatever its mode.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Reads errno at the moment of the call, so it must come straight after the failing call.
std::string Reason(const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror(errno);
}

} // namespace

// Compares bytes after ASCII lowering, and a prefix sorts first, so "Ab" comes before "abc".
// Because of this, every key that starts with a given prefix, in any case, sits in one run
// beginning at lower_bound of that prefix, which DeleteTree and SubKeys rely on.
bool CClassesRoot::CaseLess::operator()(const std::string& a, const std::string& b) const
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = Lower(a[i]), y = Lower(b[i]);
        if (x != y)
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

std::string CClassesRoot::DefaultPath()
{
    return profile::SettingsFolder() + "/classes.ini";
}

CClassesRoot::CClassesRoot(std::string path) : path(std::move(path)) {}

CClassesRoot::~CClassesRoot()
{
    if (lockFd >= 0)
        close(lockFd);
}

bool CClassesRoot::Fail(const std::string& text)
{
    errorText = text;
    return false;
}

// Returns at once if the lock is already held. O_NOFOLLOW refuses a symbolic link at the lock
// path, and the lock ends when the destructor closes the descriptor. A flock interrupted by a
// signal is retried; any other failure closes the descriptor so a later call starts over.
bool CClassesRoot::Lock()
{
    if (lockFd >= 0)
        return true;
    if (!MakeFolders(Folder(path)))
        return Fail(Reason("Cannot create the folder of", path));
    const std::string lockPath = path + ".lock";
    lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
        return Fail(Reason("Cannot open", lockPath));
    while (flock(lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Fail(Reason("Cannot lock", lockPath));
            close(lockFd);
            lockFd = -1;
            return false;
        }
    }
    return true;
}

// Clears the tree first, so a missing file yields an empty tree and success. After a read or parse
// failure, the tree is left empty rather than partly filled.
bool CClassesRoot::Load()
{
    keys.clear();
    FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file)
        return errno == ENOENT ? true : Fail(Reason("Cannot read", path));
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed)
        return Fail(Reason("Cannot read", path));
    if (!Parse(text)) {
        keys.clear();
        return false;
    }
    return true;
}

// Lines are counted from 1, with blank and comment lines included, so a message names the line as
// an editor shows it. A header must end in ']' and decode to a valid key, so "[]" is refused; a
// value line needs an earlier section and an '='. The raw name "@" stands for the unnamed value
// and an empty name is rejected, while "%40" decodes to a real name "@". A name repeated within a
// section, in any case, keeps the last value.
bool CClassesRoot::Parse(const std::string& text)
{
    std::string section;
    size_t lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        const auto bad = [&] { return Fail(path + ", line " + std::to_string(lineNumber) + ": malformed entry"); };
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const auto key = line.back() == ']' ? Decode(line.substr(1, line.size() - 2)) : std::nullopt;
            if (!key || !CreateKey(*key))
                return bad();
            section = *key;
            continue;
        }
        const size_t equals = line.find('=');
        if (section.empty() || equals == std::string::npos)
            return bad();
        const std::string rawName = line.substr(0, equals);
        const auto name = rawName == "@" ? std::optional<std::string>("") : Decode(rawName);
        const auto value = Decode(line.substr(equals + 1));
        if (!name || !value || (name->empty() && rawName != "@"))
            return bad();
        SetValue(section, *name, *value);
    }
    return true;
}

// Sections come out in map order and values in the order they were first set, each section
// followed by a blank line. Parent keys that were created implicitly come out as empty sections,
// so saving and then loading gives back the same tree.
std::string CClassesRoot::Serialise() const
{
    std::string text;
    for (const auto& [key, values] : keys) {
        text += "[" + Encode(key) + "]\n";
        for (const auto& [name, value] : values)
            text += (name.empty() ? "@" : Encode(name)) + "=" + Encode(value) + "\n";
        text += "\n";
    }
    return text;
}

// Writing to a temporary file in the same folder, syncing it and then renaming means readers see
// either the old file or the whole new one. On any failure the temporary file is removed and the
// original stays untouched.
bool CClassesRoot::Save()
{
    if (!MakeFolders(Folder(path)))
        return Fail(Reason("Cannot create the folder of", path));
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(Reason("Cannot create a file beside", path));
    const std::string text = Serialise();
    bool written = true;
    // A write that returns 0 counts as a failure, so the loop cannot spin; EINTR retries the same
    // piece.
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? size_t(n) : 0;
    }
    // The reason is taken as soon as a step fails, before later calls change errno.
    std::string failure = written && fsync(fd) == 0 ? std::string() : Reason("Cannot write", temporary);
    if (close(fd) != 0 && failure.empty())
        failure = Reason("Cannot write", temporary);
    if (!failure.empty()) {
        unlink(temporary.c_str());
        return Fail(failure);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string failure = Reason("Cannot replace", path);
        unlink(temporary.c_str());
        return Fail(failure);
    }
    return true;
}

bool CClassesRoot::ValidKey(const std::string& key)
{
    return !key.empty() && key.front() != '\\' && key.back() != '\\' && key.find("\\\\") == std::string::npos;
}

bool CClassesRoot::HasKey(const std::string& key) const
{
    return keys.count(key) != 0;
}

// Creates every ancestor as well: A\B\C adds A, A\B and A\B\C. try_emplace leaves existing keys
// and their values as they are, and since lookup ignores case, an existing a\b keeps its own
// spelling.
bool CClassesRoot::CreateKey(const std::string& key)
{
    if (!ValidKey(key))
        return false;
    for (size_t slash = key.find('\\'); slash != std::string::npos; slash = key.find('\\', slash + 1))
        keys.try_emplace(key.substr(0, slash));
    keys.try_emplace(key);
    return true;
}

// Names match without regard to case. A match keeps its stored spelling and takes the new value;
// any other name is appended, so the order is that of first setting.
bool CClassesRoot::SetValue(const std::string& key, const std::string& name, const std::string& value)
{
    if (!CreateKey(key))
        return false;
    Values& values = keys.find(key)->second;
    for (auto& [existing, stored] : values) {
        if (EqualNoCase(existing, name)) {
            stored = value;
            return true;
        }
    }
    values.emplace_back(name, value);
    return true;
}

// Gives nullopt for a missing key or name, so an empty value stays distinct from an absent one.
std::optional<std::string> CClassesRoot::GetValue(const std::string& key, const std::string& name) const
{
    const auto found = keys.find(key);
    if (found == keys.end())
        return std::nullopt;
    for (const auto& [existing, value] : found->second)
        if (EqualNoCase(existing, name))
            return value;
    return std::nullopt;
}

void CClassesRoot::DeleteValue(const std::string& key, const std::string& name)
{
    const auto found = keys.find(key);
    if (found == keys.end())
        return;
    std::erase_if(found->second, [&](const auto& entry) { return EqualNoCase(entry.first, name); });
}

// Removes the key and all its descendants, but none of its ancestors. The trailing backslash in
// the prefix spares a sibling such as AB when A is deleted.
void CClassesRoot::DeleteTree(const std::string& key)
{
    if (!ValidKey(key))
        return;
    keys.erase(key);
    const std::string prefix = key + "\\";
    auto it = keys.lower_bound(prefix);
    while (it != keys.end() && StartsNoCase(it->first, prefix))
        it = keys.erase(it);
}

// Gives only direct children, in map order and in their stored spelling: with A\B, A\B\C and A\D
// present, A gives B and D. An empty key lists the top-level keys, and an invalid key gives
// nothing.
std::vector<std::string> CClassesRoot::SubKeys(const std::string& key) const
{
    std::vector<std::string> names;
    if (key.empty()) {
        for (const auto& entry : keys)
            if (entry.first.find('\\') == std::string::npos)
                names.push_back(entry.first);
        return names;
    }
    if (!ValidKey(key))
        return names;
    const std::string prefix = key + "\\";
    for (auto it = keys.lower_bound(prefix); it != keys.end() && StartsNoCase(it->first, prefix); ++it) {
        const std::string rest = it->first.substr(prefix.size());
        if (rest.find('\\') == std::string::npos)
            names.push_back(rest);
    }
    return names;
}

// The unnamed value appears as an empty name, and names come in the order they were first set.
std::vector<std::string> CClassesRoot::ValueNames(const std::string& key) const
{
    std::vector<std::string> names;
    const auto found = keys.find(key);
    if (found != keys.end())
        for (const auto& entry : found->second)
            names.push_back(entry.first);
    return names;
}
