// What s3m2wav says about a file it cannot render, in a host tool's words: missing or
// unreadable files, folders, files that are not S3M modules and modules cut short.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Looks at the file before it is loaded: the reason it cannot be an S3M module ("is a
// directory", "cannot be read: ...", "not an S3M module (no SCRM signature)"), or nothing.
std::optional<std::string> s3m_input_problem(const std::filesystem::path& file);

// The reason for a load that failed after the file looked like a module: the loader's own
// report, or for a read past the end (run-time error 100) where the file stops.
std::string s3m_load_failure(const std::filesystem::path& file, int exit_code,
                             const std::string& report);
