// Small text helpers for tests: whole files in and out, lines and words.
#ifndef TEXTFILES_HH
#define TEXTFILES_HH

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The file's bytes; empty when it can't be read.
std::string ReadText(const std::filesystem::path& path);
// Writes the bytes, replacing what the file held.
void WriteText(const std::filesystem::path& path, const std::string& text);

// Every file below `folder` by its path, with its bytes (a symbolic link as
// "-> " and what it leads to), to show that a run left a folder as it was.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder);

std::vector<std::string> Lines(const std::string& text);
// The words of a text, split at white space.
std::vector<std::string> Words(const std::string& text);

#endif
