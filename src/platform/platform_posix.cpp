// The directory search on POSIX, standing in for the windowed system's:
// the folder named by the pattern's directory part is read whole, and the
// entries whose names match the last component are handed out in byte
// order, so that an expansion is the same on every run.
#include <algorithm>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ucv {

struct DirectorySearch {
    std::vector<std::string> names;
    std::size_t next = 0;
};

namespace {

// "*" matches any run of bytes and "?" one byte; a double-byte character
// of the pattern matches only itself, whatever its second byte.
bool matchesPattern(const char *pattern, const char *name) {
    const char *starPattern = nullptr;
    const char *starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
            continue;
        }
        if (*pattern == '?') {
            ++pattern;
            ++name;
            continue;
        }
        const int length = characterLength(pattern);
        if (*pattern && std::char_traits<char>::compare(pattern, name, std::size_t(length)) == 0) {
            pattern += length;
            name += length;
            continue;
        }
        if (!starPattern) return false;
        pattern = starPattern; // let the last "*" take one byte more
        name = ++starName;
    }
    while (*pattern == '*')
        ++pattern;
    return !*pattern;
}

// The folder to read, with backslash separators made slashes.
std::string folderName(const char *pattern, std::size_t length) {
    if (length == 0) return ".";
    std::string folder;
    for (const char *p = pattern; p < pattern + length;) {
        const int n = characterLength(p);
        if (n == 1 && *p == '\\')
            folder += '/';
        else
            folder.append(p, std::size_t(n));
        p += n;
    }
    return folder;
}

struct CloseDirectory {
    void operator()(DIR *dir) const { closedir(dir); }
};

} // namespace

DirectorySearch *findFirstFile(const char *pattern, FoundFile *found) {
    const std::size_t length = directoryLength(pattern);
    const char *namePattern = pattern + length;
    if (*namePattern == '\\' || *namePattern == '/') ++namePattern;

    std::unique_ptr<DIR, CloseDirectory> dir(opendir(folderName(pattern, length).c_str()));
    if (!dir) return nullptr;
    auto search = std::make_unique<DirectorySearch>();
    while (const dirent *entry = readdir(dir.get()))
        if (matchesPattern(namePattern, entry->d_name)) search->names.emplace_back(entry->d_name);
    if (search->names.empty()) return nullptr;
    std::sort(search->names.begin(), search->names.end());
    found->fileName = search->names[search->next++];
    return search.release();
}

bool findNextFile(DirectorySearch *search, FoundFile *found) {
    if (search->next >= search->names.size()) return false;
    found->fileName = search->names[search->next++];
    return true;
}

void findClose(DirectorySearch *search) {
    delete search;
}

} // namespace ucv
