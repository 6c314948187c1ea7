#pragma once
// Files and memory-mapped views of them, as the Win32 file API gives them.
// Paths are UTF-16 and may use '\' or '/' as separators. Sharing modes are
// accepted but not enforced. Only regular files open: a directory gives
// ERROR_ACCESS_DENIED, as it does without backup semantics on Windows.
#include "win32/Clock.h"
#include "win32/Types.h"

inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

constexpr DWORD FILE_MAP_COPY = 0x1;
constexpr DWORD FILE_MAP_WRITE = 0x2;
constexpr DWORD FILE_MAP_READ = 0x4;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

// Views start at multiples of this.
constexpr DWORD FILE_MAP_ALLOCATION_GRANULARITY = 0x10000;

constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

// The security attributes are not read; pass null.
struct SECURITY_ATTRIBUTES;

// INVALID_HANDLE_VALUE on failure, with the last error set.
// CREATE_ALWAYS and OPEN_ALWAYS on an existing file set ERROR_ALREADY_EXISTS.
PLATFORM_API HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                                DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);
// Closes a file or mapping handle. A mapping's views stay valid until unmapped.
PLATFORM_API BOOL CloseHandle(HANDLE handle);
// The low 32 bits of the size; the high ones through high when given.
// INVALID_FILE_SIZE with the last error set on failure (check it: a size
// can have all low bits set).
PLATFORM_API DWORD GetFileSize(HANDLE file, DWORD* high);
PLATFORM_API BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// INVALID_FILE_ATTRIBUTES with the last error set when nothing is there.
PLATFORM_API DWORD GetFileAttributesW(LPCWSTR path);

// A mapping of a file opened with GENERIC_READ (PAGE_READONLY) or also with
// GENERIC_WRITE (PAGE_READWRITE). A maximum size of 0 is the file's size; an
// empty file then fails with ERROR_FILE_INVALID. A writable mapping larger
// than the file grows the file. Named mappings and mappings without a file
// are not available (ERROR_NOT_SUPPORTED). Null on failure.
PLATFORM_API HANDLE CreateFileMappingW(HANDLE file, SECURITY_ATTRIBUTES* security, DWORD protect, DWORD maximumSizeHigh,
                                       DWORD maximumSizeLow, LPCWSTR name);
// A view of bytes (0: to the end) from the offset, a multiple of
// FILE_MAP_ALLOCATION_GRANULARITY. Null on failure.
PLATFORM_API LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
PLATFORM_API BOOL UnmapViewOfFile(LPCVOID address);
