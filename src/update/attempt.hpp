#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "update/feed.hpp"

namespace launcher::update {

// What became of the last update this launcher took from the feed, kept so that one that does
// not work is not taken again and again: a file that was refused after its download (signature,
// binding, build facts), or one that was installed and yet the launcher started again in its
// old version (a setup program that failed, or one whose launcher is not the version it says).
struct Attempt {
  enum class Outcome { Installed, Refused };
  Outcome outcome = Outcome::Installed;
  std::string from;  // the version that ran when it was taken
  std::string version, url, signature;  // the feed's entry: the same three, the same update
  std::string detail;                   // why it was refused
};

// Written atomically; a failure to write only costs the protection (it is logged).
void record_attempt(const std::filesystem::path& file, const Attempt& attempt);

// Compares the feed's update with the last attempt, made while `current` ran. Answers why it
// must not be taken automatically again, or nothing. An attempt that no longer applies (the
// version changed since, or the feed offers something else) is forgotten.
std::optional<std::string> failed_before(const std::filesystem::path& file, const Update& update, const std::string& current);

}  // namespace launcher::update
