// The file calls that -O and --overwrite need, one set per platform
// (file_layer_posix.cpp, file_layer_win32.cpp), so that output_file.cpp
// holds the one flow of both.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ucv {

// What replacing a file safely needs to know of it: whether it is a regular
// file, its identity (device and inode, or volume and file id), its size,
// its times and its permissions or attributes. The status-change time moves
// with every write and cannot be set back, so a change hidden by putting the
// modification time back still shows in it.
struct FileRecord {
    bool regular = false;
    std::uint64_t volume = 0;
    unsigned char id[16] = {};
    std::int64_t size = 0;
    std::int64_t accessSeconds = 0;
    long accessNanoseconds = 0;
    std::int64_t writeSeconds = 0;
    long writeNanoseconds = 0;
    std::int64_t changeSeconds = 0;
    long changeNanoseconds = 0;
    unsigned long owner = 0;
    unsigned long group = 0;
    unsigned long mode = 0; // permission bits, or the Windows attributes
};

// Each fills record and returns true, or returns false with errno set when
// the file cannot be asked. A descriptor or stream that is no file on disk
// (a pipe, a terminal, a device) gives a record that is not regular.
bool descriptorRecord(int fd, FileRecord &record);
bool streamRecord(std::FILE *stream, FileRecord &record);
// Follows a symbolic link, as opening the name would.
bool namedRecord(const char *name, FileRecord &record);

bool sameFile(const FileRecord &a, const FileRecord &b);
// The read offset of a stream's descriptor, -1 when it has none.
std::int64_t readOffset(std::FILE *stream);

// The file an overwrite of name replaces: on POSIX the file a symbolic link
// points to (a new string, release with std::free), else null (the name
// itself). Returns false with errno set when a link cannot be resolved.
bool replacedFile(const char *name, char **target);

// Creates name (a template ending in XXXXXX, filled in) exclusively, for the
// owner alone, so that a signal that ends the run removes it; -1 with errno
// set on failure.
int createTempFile(char *name);
// Closes fd unless it is -1 and removes the fresh file.
void removeTempFile(int fd, const char *name);
// Moves the fresh file over target in one step. False, with the system's
// text for why in why, when it could not.
bool replaceWithTempFile(const char *name, const char *target, std::string &why);

// The fresh file takes the input's owner and permissions (POSIX) or its
// attributes (Windows), and its access and modification times; false when
// that could not be done.
bool copyPermissions(int fd, const char *name, const FileRecord &input);
// Before the permissions: the fresh file takes the owner and group, the
// ACL and extended attributes and the file flags of the file at inputPath
// (POSIX; nothing to do on Windows). Null when all of it was kept, else why
// the input must stay as it is.
const char *keepMetadata(int fd, const char *inputPath, const FileRecord &input);
bool copyTimes(int fd, const FileRecord &input);
// The permissions a file created now would get (POSIX: 0666 less the umask).
unsigned long newFileMode();
// A fresh file that replaces nothing: the permissions the umask leaves of
// read and write for all (POSIX; nothing to do on Windows).
bool setFreshFilePermissions(int fd);

// Descriptor calls, with the meanings of their POSIX names.
int duplicateDescriptor(int fd);
bool moveDescriptor(int from, int to); // dup2
int closeDescriptor(int fd);
int syncDescriptor(int fd);
// For writing, created if missing, not truncated. A name for one of the
// process's own open descriptors (/dev/stdout, /dev/fd/N) gives a duplicate
// of it, standard output as the run found it, and sets *shared: such an
// output is written as it is, with its append flag, and never truncated.
int openOutputDescriptor(const char *name, bool *shared);
bool namesOwnDescriptor(const char *name);
int truncateDescriptor(int fd);
// Standard output now writes to a new file: it takes the run's text or
// binary mode (nothing to do on POSIX).
void outputRedirected(bool binary);

// Gives each closed descriptor 0-2 /dev/null before anything else is opened.
// Returns false when that cannot be done.
bool fillClosedStandardDescriptors();

} // namespace ucv
