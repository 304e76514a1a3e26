// Every text the store shows a user, UTF-8, in one place so that the wording stays one.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "store/run_records.h"

namespace tollenby::store {

// What is wrong with a store that SQLite itself reads fine: a newer format, someone else's file, a
// value this version does not know. Its message is already worded for the user.
class StoreDataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "无法打开记录库 PATH：WHY", and the same for reading and writing.
std::string OpenFailureText(const std::string& path, const std::string& why);
std::string ReadFailureText(const std::string& path, const std::string& why);
std::string WriteFailureText(const std::string& path, const std::string& why);

// The WHY of the above for a caught failure: a plain word for SQLite's common codes with SQLite's own
// message after it, or a StoreDataError's message as it stands.
std::string WhyOf(const std::exception& failure);

std::string NoStoreLocationText();
std::string FolderFailureText(const std::string& folder, int error);
std::string NoSuchRunText(RunId id);
std::string RunInProgressText(RunId id, long long pid);
std::string StoreTooNewText(long long version, int known);
std::string NotOurStoreText();
std::string StoreOutdatedText(long long version);
std::string UnknownWordText(const std::string& word);
std::string StoreTimeOutText();

}  // namespace tollenby::store
