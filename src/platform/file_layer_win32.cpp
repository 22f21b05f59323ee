// The file calls of -O and --overwrite on Windows. A file is identified by
// its volume and its file id, as by a device and an inode on POSIX; the
// fresh file takes the input's read-only, hidden, system and archive
// attributes, and is moved over the input in one step (MoveFileExA with
// MOVEFILE_REPLACE_EXISTING), which Windows refuses for a read-only input.
// There are no owner or set-id bits to keep, and a symbolic link is
// replaced itself. Nothing removes the fresh file when the process is
// killed: a windowed program gets no console signals.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "platform/file_layer.h"
#include "platform/platform.h"

namespace ucv {

namespace {

// The attributes the fresh file takes from the input.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A file time counts 100-nanosecond ticks.
constexpr LONGLONG TICKS_PER_SECOND = 10000000;

HANDLE descriptorHandle(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

void setTime(const LARGE_INTEGER &time, std::int64_t &seconds, long &nanoseconds) {
    seconds = time.QuadPart / TICKS_PER_SECOND;
    nanoseconds = static_cast<long>(time.QuadPart % TICKS_PER_SECOND * 100);
}

FILETIME fileTime(std::int64_t seconds, long nanoseconds) {
    const ULONGLONG ticks = ULONGLONG(seconds * TICKS_PER_SECOND + nanoseconds / 100);
    return {DWORD(ticks & 0xFFFFFFFF), DWORD(ticks >> 32)};
}

// The file id comes from FileIdInfo (Windows 8 and later), else from the
// older call, whose index is the low half of the same id.
bool fileIdentity(HANDLE handle, FileRecord &record) {
    FILE_ID_INFO idInfo;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &idInfo, sizeof idInfo)) {
        record.volume = idInfo.VolumeSerialNumber;
        static_assert(sizeof idInfo.FileId.Identifier == sizeof record.id);
        std::memcpy(record.id, idInfo.FileId.Identifier, sizeof record.id);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    record.volume = info.dwVolumeSerialNumber;
    const DWORD index[2] = {info.nFileIndexLow, info.nFileIndexHigh};
    std::memcpy(record.id, index, sizeof index);
    return true;
}

// A handle that is no file on disk (a pipe, a console, a device, a
// directory), or whose file cannot be asked, gives a record that is not
// regular. Only the queries that need no access beyond the handle's are
// used: standard output may be open for writing only.
bool handleRecord(HANDLE handle, FileRecord &record) {
    record = FileRecord{};
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return false;
    }
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    FileRecord disk;
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        standard.Directory ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !fileIdentity(handle, disk))
        return true;
    record = disk;
    record.regular = true;
    record.size = standard.EndOfFile.QuadPart;
    setTime(basic.LastAccessTime, record.accessSeconds, record.accessNanoseconds);
    setTime(basic.LastWriteTime, record.writeSeconds, record.writeNanoseconds);
    setTime(basic.ChangeTime, record.changeSeconds, record.changeNanoseconds);
    record.mode = basic.FileAttributes;
    return true;
}

// The system's text for the last Win32 error, without its line end.
std::string lastErrorText() {
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, GetLastError(), 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    return length ? std::string(text, length) : std::string("unknown error");
}

} // namespace

bool descriptorRecord(int fd, FileRecord &record) {
    return handleRecord(descriptorHandle(fd), record);
}

bool streamRecord(std::FILE *stream, FileRecord &record) {
    return descriptorRecord(_fileno(stream), record);
}

// Opened for no access at all, so that any sharing the file allows will do.
bool namedRecord(const char *name, FileRecord &record) {
    HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ENOENT;
        return false;
    }
    handleRecord(handle, record);
    CloseHandle(handle);
    return true;
}

// Only files on disk have an identity. wine places no handle it made for an
// inherited Unix descriptor on a volume (it reports 0); such a handle is
// compared by its id alone, since a false match only refuses.
bool sameFile(const FileRecord &a, const FileRecord &b) {
    return a.regular && b.regular && (a.volume == b.volume || a.volume == 0 || b.volume == 0) &&
           std::memcmp(a.id, b.id, sizeof a.id) == 0;
}

std::int64_t readOffset(std::FILE *stream) {
    return _lseeki64(_fileno(stream), 0, SEEK_CUR);
}

bool replacedFile(const char *, char **target) {
    *target = nullptr;
    return true;
}

int createTempFile(char *name) {
    return mkstemp(name); // exclusive, owner read and write only
}

// The fresh file may have taken the read-only attribute by now.
void removeTempFile(int fd, const char *name) {
    if (fd >= 0) _close(fd);
    SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL);
    _unlink(name);
}

bool replaceWithTempFile(const char *name, const char *target, std::string &why) {
    if (MoveFileExA(name, target, MOVEFILE_REPLACE_EXISTING)) return true;
    why = lastErrorText();
    return false;
}

bool copyPermissions(int, const char *name, const FileRecord &input) {
    const DWORD kept = static_cast<DWORD>(input.mode) & KEPT_ATTRIBUTES;
    return SetFileAttributesA(name, kept ? kept : FILE_ATTRIBUTE_NORMAL);
}

unsigned long newFileMode() {
    return 0;
}

const char *keepMetadata(int, const char *, const FileRecord &) {
    return nullptr;
}

bool copyTimes(int fd, const FileRecord &input) {
    const FILETIME access = fileTime(input.accessSeconds, input.accessNanoseconds);
    const FILETIME write = fileTime(input.writeSeconds, input.writeNanoseconds);
    return SetFileTime(descriptorHandle(fd), nullptr, &access, &write);
}

bool setFreshFilePermissions(int) {
    return true;
}

int duplicateDescriptor(int fd) {
    return _dup(fd);
}

bool moveDescriptor(int from, int to) {
    return _dup2(from, to) >= 0;
}

int closeDescriptor(int fd) {
    return _close(fd);
}

int syncDescriptor(int fd) {
    return _commit(fd);
}

bool namesOwnDescriptor(const char *) {
    return false;
}

int openOutputDescriptor(const char *name, bool *shared) {
    *shared = false;
    return _open(name, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int truncateDescriptor(int fd) {
    return _chsize_s(fd, 0);
}

// Standard output takes the text or binary mode of the run.
void outputRedirected(bool binary) {
    _setmode(STDOUT_DESCRIPTOR, binary ? _O_BINARY : _O_TEXT);
}

} // namespace ucv
