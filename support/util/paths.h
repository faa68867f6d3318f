// Directories and path texts: existence checks, creation, and the directory,
// file and extension parts of a path. Both '/' and '\' count as separators
// when a path is taken apart; paths are scanned by character
// (plat::PathSeparatorEnd), so on Windows a double-byte character whose trail
// byte is 0x5C is no separator.
//
// Thread-safety: the functions touch only the file system and the caller's
// buffers; they may run on any number of threads at once.
#pragma once

#include <cstddef>

// Makes `path` (a buffer of pathSize bytes) name an existing directory and end
// with '/'. An empty path becomes the current directory, '/', name. When the
// path does not exist and cannot be created as one directory, prints
// "Cannot create direct <%s> - error:%d <%s>!\n" (path, errno, its text) on
// standard output and returns -1; a result that would not fit in pathSize
// bytes is refused the same way (ENAMETOOLONG) and leaves path unchanged.
// Returns 0 on success. Null path or a pathSize of 0 give -1.
int EnsureDirectory(char* path, size_t pathSize, const char* name);

// The longest path MakeDirs takes.
constexpr int kMakeDirsMaxPath = 1023;

// Creates the directory `path` with all missing parents. True when it exists
// afterwards. An empty path or one longer than kMakeDirsMaxPath: false. One
// trailing separator is ignored; a path of fewer than 3 characters (a drive
// name, "/" and the like) counts as existing. A relative path of one missing
// component has no parent to start from and gives false.
bool MakeDirs(const char* path);

// True when the path's attributes can be read and mark a directory.
bool DirectoryExists(const char* path);

// True when the path opens for reading as a file (a directory does not count).
bool FileExists(const char* path);

// out := the path up to and including its last '/' or '\'; empty when it has
// none. out must hold strlen(path) + 1 bytes and may be path itself. Returns out.
char* GetDirPart(char* out, const char* path);

// out := the text after the last '/' or '\', or the whole path. out must hold
// strlen(path) + 1 bytes and may be path itself. Returns out.
char* GetFilePart(char* out, const char* path);

// Appends '\' unless the path already ends with '/' or '\'; an empty path
// becomes "\". path needs room for one more character. Returns path.
char* AppendBackslash(char* path);

// Removes one trailing '/' or '\'. Returns path.
char* StripTrailingSeparator(char* path);

// Cuts the path at the last '.' after its last separator (a '.' in a
// directory name does not count), then appends ext (which carries its own
// '.'). path needs room for ext. Returns path.
char* ReplaceExtension(char* path, const char* ext);
