// Output to a named file (-O) and in-place overwrite (--overwrite) on
// Windows, with the guarantees of the POSIX version: the input is either
// left as it was or completely converted, and the fresh file does not stay
// behind when something fails.
//
// An overwrite writes the converted text to a fresh file created
// exclusively beside the input, gives it the input's attributes (read-only,
// hidden, system, archive) and its access and modification times, and only
// then moves it over the input in one step (MoveFileExA with
// MOVEFILE_REPLACE_EXISTING). The input is kept when it changed while it was
// converted, could not be read to its end, or its converted text could not
// be written completely or is not written at all (-g, --no-output); Windows
// itself refuses to replace a read-only input. There are no owner or set-id
// bits to keep. A symbolic link is replaced by the converted file; the file
// it points to stays as it was. Nothing removes the fresh file when the
// process is killed: a windowed program gets no console signals.
// -O never truncates a file that is also one of the run's inputs.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <vector>
#include <windows.h>

#include "engine/engine.h"
#include "front/front.h"
#include "win/win.h"

namespace ucv {

OutputFileState outputFileState;

namespace {

constexpr const char *DEFAULT_OUTPUT_NAME = "ucv.out";
constexpr char TEMP_TEMPLATE[] = "ntXXXXXX";
constexpr std::size_t TEMP_NAME_SLACK = sizeof TEMP_TEMPLATE;
// The attributes the fresh file takes from the input.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// What replacing a file safely needs to know of it. The volume and the id on
// it identify the file, as a device and an inode do on POSIX.
struct FileRecord {
    ULONGLONG volume = 0; // 0: not known
    BYTE id[16] = {};
    LONGLONG size = 0;
    FILETIME accessTime = {};
    FILETIME writeTime = {};
    DWORD attributes = 0;
};

struct Win32OutputState {
    FileRecord input;                  // the input as opened, before it was read
    std::vector<FileRecord> runInputs; // the inputs of an -O run
};
Win32OutputState win32Output;

HANDLE descriptorHandle(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

FILETIME fileTime(const LARGE_INTEGER &time) {
    return {DWORD(time.QuadPart & 0xFFFFFFFF), DWORD(ULONGLONG(time.QuadPart) >> 32)};
}

// The file id comes from FileIdInfo (Windows 8 and later), else from the
// older call, whose index is the low half of the same id.
bool fileIdentity(HANDLE handle, FileRecord &record) {
    FILE_ID_INFO idInfo;
    if (GetFileInformationByHandleEx(handle, FileIdInfo, &idInfo, sizeof idInfo)) {
        record.volume = idInfo.VolumeSerialNumber;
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

// False when the handle is not a file on disk (a pipe, a console, a device,
// a directory, no handle at all) or cannot be asked. Only the queries that
// need no access beyond the handle's are used: standard output may be open
// for writing only.
bool diskFileRecord(HANDLE handle, FileRecord &record) {
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        standard.Directory ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !fileIdentity(handle, record))
        return false;
    record.size = standard.EndOfFile.QuadPart;
    record.accessTime = fileTime(basic.LastAccessTime);
    record.writeTime = fileTime(basic.LastWriteTime);
    record.attributes = basic.FileAttributes;
    return true;
}

bool streamRecord(std::FILE *stream, FileRecord &record) {
    return diskFileRecord(descriptorHandle(_fileno(stream)), record);
}

// Opened for no access at all, so that any sharing the file allows will do.
bool namedRecord(const char *name, FileRecord &record) {
    HANDLE handle = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool known = diskFileRecord(handle, record);
    CloseHandle(handle);
    return known;
}

// wine places no handle it made for an inherited Unix descriptor on a
// volume (it reports 0); such a handle is compared by its id alone, since
// a false match only refuses.
bool sameFile(const FileRecord &a, const FileRecord &b) {
    return (a.volume == b.volume || a.volume == 0 || b.volume == 0) &&
           std::memcmp(a.id, b.id, sizeof a.id) == 0;
}

// The system's text for the last Win32 error, in the form perror uses.
void reportLastError(const char *name) {
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, GetLastError(), 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    text[length] = '\0';
    std::fprintf(stderr, "%s: %s\n", name, length ? text : "unknown error");
}

// Standard output takes the text or binary mode of the run.
void setOutputMode() {
    _setmode(STDOUT_DESCRIPTOR, settings.binaryOutput ? _O_BINARY : _O_TEXT);
}

// Under -g and --no-output nothing is written, so there is nothing to put in
// place of an input: it must stay as it is (-t still copies, and writes).
bool overwriteWouldEmpty() {
    return !settings.noConversion && (settings.guessOnly || settings.noOutput);
}

// Bytes already written to the current output must have reached it before
// the output changes.
bool flushFailed() {
    const int error = takeStdOutputError();
    if (error == 0) return false;
    errno = error;
    return true;
}

void refuseIrregular(const char *inputName) {
    std::fprintf(stderr, "ucv: %s is not a regular file; it is left unchanged\n", inputName);
}

void releaseName() {
    std::free(outputFileState.tempName);
    outputFileState.tempName = nullptr;
}

// The fresh file may have taken the read-only attribute by now.
void discardTempFile() {
    OutputFileState &o = outputFileState;
    if (o.tempFd >= 0) _close(o.tempFd);
    o.tempFd = -1;
    SetFileAttributesA(o.tempName, FILE_ATTRIBUTE_NORMAL);
    _unlink(o.tempName);
}

// Creates the temporary file beside the input and points descriptor 1 at it.
int openTempFile(std::FILE *input, const char *inputName) {
    OutputFileState &o = outputFileState;
    // Taken before the input is read: reading may move its access time.
    if (!streamRecord(input, win32Output.input)) {
        refuseIrregular(inputName);
        return -1;
    }
    std::size_t length = std::strlen(inputName);
    o.tempName = static_cast<char *>(std::malloc(length + TEMP_NAME_SLACK));
    if (!o.tempName) {
        std::perror(inputName);
        return -1;
    }
    std::memcpy(o.tempName, inputName, length + 1);
    char *cut = o.tempName;
    for (char *p = o.tempName; *p; ++p)
        if (*p == '/' || *p == '\\') cut = p + 1;
    std::strcpy(cut, TEMP_TEMPLATE);

    o.tempFd = mkstemp(o.tempName); // exclusive, owner read and write only
    if (o.tempFd < 0) {
        std::perror(inputName);
        releaseName();
        return -1;
    }
    flushStdOutput();
    o.savedStdout = _dup(STDOUT_DESCRIPTOR);
    if (o.savedStdout < 0 || _dup2(o.tempFd, STDOUT_DESCRIPTOR) < 0) {
        std::perror(inputName);
        if (o.savedStdout >= 0) _close(o.savedStdout);
        o.savedStdout = -1;
        discardTempFile();
        releaseName();
        return -1;
    }
    setOutputMode();
    return 0;
}

// The times go on last, after every byte has been written.
bool copyAttributes() {
    OutputFileState &o = outputFileState;
    const FileRecord &in = win32Output.input;
    bool copied = true;
    const DWORD kept = in.attributes & KEPT_ATTRIBUTES;
    if (!SetFileAttributesA(o.tempName, kept ? kept : FILE_ATTRIBUTE_NORMAL)) {
        appendMessage(stderr, "Can't set permission %s\n", o.tempName);
        copied = false;
    }
    if (!SetFileTime(descriptorHandle(o.tempFd), nullptr, &in.accessTime, &in.writeTime)) {
        appendMessage(stderr, "Can't set timestamp %s\n", o.tempName);
        copied = false;
    }
    return copied;
}

// Text added to the input while it was converted (a growing log) would be
// lost by the move, and so would a file put in its place.
bool inputUnchanged(const char *inputName) {
    const FileRecord &then = win32Output.input;
    FileRecord now;
    if (!namedRecord(inputName, now)) {
        appendMessage(stderr, "Can't stat %s\n", inputName);
        return false;
    }
    if (sameFile(now, then) && now.size == then.size &&
        CompareFileTime(&now.writeTime, &then.writeTime) == 0)
        return true;
    std::fprintf(stderr, "ucv: %s changed during conversion; it is left unchanged\n", inputName);
    return false;
}

// One step: the input is replaced whole, or stays as it was.
bool renameTempFile(const char *inputName) {
    OutputFileState &o = outputFileState;
    if (MoveFileExA(o.tempName, inputName, MOVEFILE_REPLACE_EXISTING)) return true;
    reportLastError(inputName);
    appendMessage(stderr, "Can't rename %s to %s\n", o.tempName, inputName);
    return false;
}

// Every file argument is an input except the last of two or more, which
// names the output. Their identities are taken at the first redirection,
// which comes with the first file argument.
bool isRunInput(const FileRecord &output, std::FILE *input, int argc, char **argv, int index) {
    OutputFileState &o = outputFileState;
    if (!o.inputIdsTaken) {
        o.inputIdsTaken = true;
        int end = argc - index >= 2 ? argc - 1 : argc;
        for (int i = index; i < end; ++i) {
            FileRecord record;
            if (namedRecord(argv[i], record)) win32Output.runInputs.push_back(record);
        }
    }
    FileRecord current;
    if (streamRecord(input, current) && sameFile(current, output)) return true;
    for (const FileRecord &record : win32Output.runInputs)
        if (sameFile(record, output)) return true;
    return false;
}

// Opened without truncating, so that an output that is also an input is
// found before anything of it is lost.
int openOutputFile(const char *outputName, std::FILE *input, int argc, char **argv, int index) {
    int fd = _open(outputName, _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        std::perror(outputName);
        return -1;
    }
    FileRecord output;
    bool regular = diskFileRecord(descriptorHandle(fd), output);
    if (regular && isRunInput(output, input, argc, argv, index)) {
        std::fprintf(stderr, "ucv: %s: input file is output file\n", outputName);
        _close(fd);
        return -1;
    }
    if ((regular && _chsize_s(fd, 0) != 0) || _dup2(fd, STDOUT_DESCRIPTOR) < 0) {
        std::perror(outputName);
        _close(fd);
        return -1;
    }
    _close(fd);
    setOutputMode();
    return 0;
}

} // namespace

bool refuseOverwrite(const char *inputName) {
    // A missing input is reported when it is opened; a directory cannot be
    // opened, but is refused as on POSIX.
    DWORD attributes = GetFileAttributesA(inputName);
    if (overwriteWouldEmpty() || attributes == INVALID_FILE_ATTRIBUTES ||
        !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    refuseIrregular(inputName);
    return true;
}

bool readsOwnOutput(std::FILE *input, const char *name) {
    if (overwriteWouldEmpty()) return false;
    FileRecord in, out;
    if (!streamRecord(input, in) || !diskFileRecord(descriptorHandle(STDOUT_DESCRIPTOR), out))
        return false;
    if (!sameFile(in, out)) return false;
    // With nothing left to read, nothing written can be read back.
    if (_lseeki64(_fileno(input), 0, SEEK_CUR) >= in.size) return false;
    std::fprintf(stderr, "ucv: %s: input file is output file\n", name);
    return true;
}

int redirectOutput(std::FILE *input, const char *inputName, int argc, char **argv, int *index) {
    if (settings.overwriteInPlace)
        return overwriteWouldEmpty() ? 0 : openTempFile(input, inputName);

    if (flushFailed()) {
        std::fprintf(stderr, "ucv: cannot write output: %s\n", std::strerror(errno ? errno : EIO));
        outputFileState.failed = 1;
    }
    const int inputIndex = *index;
    const char *outputName = DEFAULT_OUTPUT_NAME;
    if (argc - *index - 1 == 1) outputName = argv[++*index];
    return openOutputFile(outputName, input, argc, argv, inputIndex);
}

void finishOverwrite(const char *inputName, bool inputComplete) {
    OutputFileState &o = outputFileState;
    if (overwriteWouldEmpty()) return;
    bool written = !flushFailed();
    int writeError = errno ? errno : EIO;
    bool restored = _dup2(o.savedStdout, STDOUT_DESCRIPTOR) >= 0;
    if (!restored) std::perror("dup2");
    _close(o.savedStdout);
    o.savedStdout = -1;

    bool complete = written && restored && inputComplete && copyAttributes();
    // The new text must be on the disk before its name replaces the input's,
    // or a crash soon after the move could leave an empty file behind.
    if (complete && _commit(o.tempFd) != 0) {
        written = complete = false;
        writeError = errno;
    }
    if (_close(o.tempFd) != 0 && written) { // a delayed write error shows here
        written = complete = false;
        writeError = errno;
    }
    o.tempFd = -1;
    if (!written)
        std::fprintf(stderr, "ucv: cannot write %s: %s; %s is left unchanged\n", o.tempName,
                     std::strerror(writeError), inputName);
    if (!complete || !inputUnchanged(inputName) || !renameTempFile(inputName)) {
        discardTempFile();
        o.failed = 1;
    }
    releaseName();
}

} // namespace ucv
