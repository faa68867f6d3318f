// Deletion of old files of one kind in a directory (the daily purge of old
// log files).
//
// Thread-safety: touches only the file system and the caller's texts; may run
// on any number of threads at once (two purges of one directory may both count
// a file that only one of them deleted).
#pragma once

// The bytes within which the purge builds its pattern and each file's path.
constexpr int kPurgePathSize = 2048;

// Deletes the regular files of `dir` whose names match "*<suffix>" and contain
// suffix, and whose last write is strictly earlier than now minus `seconds`.
// dir is given with its trailing separator ("" is the current directory).
// Returns how many files were found old (a deletion that fails is counted
// too). Returns 0 and deletes nothing when seconds is below 1, suffix is null
// or empty or begins with ".*" (files of every kind are never purged), dir is
// null, dir with suffix does not fit in kPurgePathSize - 1 characters, or the
// directory cannot be searched. A file whose path would not fit is skipped.
int PurgeOldFiles(const char* dir, const char* suffix, int seconds);

// PurgeOldFiles with days * 86400 seconds (days of 0 or below: nothing).
void PurgeOldFilesDays(const char* dir, const char* suffix, int days);
