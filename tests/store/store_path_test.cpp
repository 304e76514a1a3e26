// Where the store lives, and what the history shows of a run's keywords.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "store/keyword_summary.h"
#include "store/store_path.h"
#include "tests/store/store_test_support.h"

namespace tollenby::store {
namespace {

// The cases expect this order: TOLLENBY_STORE as given when it is non-empty, then XDG_DATA_HOME
// only when it is absolute, then HOME with .local/share, and an error when none of them is usable.
// An empty value counts as unset at every step.
TEST(StorePath, ChosenFromTheEnvironment) {
    const std::string none = "找不到记录库的位置：没有设置 TOLLENBY_STORE、XDG_DATA_HOME 或 HOME";
    struct Case {
        StoreEnvironment environment;
        std::string path;  // or the error
    } cases[] = {
        {{"/srv/runs.sqlite", "/data", "/home/li"}, "/srv/runs.sqlite"},
        {{"", "/data", "/home/li"}, "/data/tollenby/tollenby.sqlite"},
        {{std::nullopt, "/data", "/home/li"}, "/data/tollenby/tollenby.sqlite"},
        {{std::nullopt, "relative/data", "/home/li"}, "/home/li/.local/share/tollenby/tollenby.sqlite"},
        {{std::nullopt, "", "/home/li"}, "/home/li/.local/share/tollenby/tollenby.sqlite"},
        {{std::nullopt, std::nullopt, "/home/li"}, "/home/li/.local/share/tollenby/tollenby.sqlite"},
        {{std::nullopt, std::nullopt, ""}, none},
        {{std::nullopt, std::nullopt, std::nullopt}, none},
    };
    for (const Case& c : cases) {
        StoreResult<std::string> path = ChooseStorePath(c.environment);
        // Comparing one string lets a single table hold both paths and errors. A case that expects
        // the error passes only when the call fails with exactly that text.
        EXPECT_EQ(path.ok() ? *path.value : path.error, c.path);
    }
}

// Sets an environment variable for one test; the old value comes back afterwards.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        // The optional tells an unset variable apart from one set to empty, so the destructor
        // either restores the old value or removes the variable again.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Unlike ChooseStorePath, DefaultStorePath also creates the missing parent folders. Here a/b must
// exist afterwards as a directory with mode 0700, which the test checks with stat.
TEST(StorePath, TheDefaultMakesItsFolderOrSaysWhyNot) {
    testing::TempFolder folder;
    {
        ScopedVariable store("TOLLENBY_STORE", folder.File("a/b/store.sqlite"));
        StoreResult<std::string> path = DefaultStorePath();
        ASSERT_TRUE(path.ok()) << path.error;
        EXPECT_EQ(*path.value, folder.File("a/b/store.sqlite"));
        struct stat info {};
        ASSERT_EQ(::stat(folder.File("a/b").c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    {
        // A plain file named "file" makes file/x impossible to create. The rfind call with
        // position 0 acts as a prefix test: the error must begin with the folder it could not
        // make.
        std::ofstream(folder.File("file")) << "not a folder";
        ScopedVariable store("TOLLENBY_STORE", folder.File("file/x/store.sqlite"));
        StoreResult<std::string> path = DefaultStorePath();
        EXPECT_FALSE(path.ok());
        EXPECT_EQ(path.error.rfind("无法建立记录库的文件夹 " + folder.File("file/x") + "：", 0), 0u)
            << path.error;
    }
}

// Lines end with LF or CRLF, blank and whitespace-only lines are not counted, kept lines are
// trimmed, and only the first five are kept. For example, "a\r\nb\n\nc\nd\ne\nf\ng" counts seven
// lines, skipping the empty one, and keeps a to e.
TEST(KeywordSummary, CountsNonBlankLinesAndKeepsTheFirstFive) {
    struct Case {
        std::string keywords;
        std::int64_t count;
        std::vector<std::string> first;
    } cases[] = {
        {"", 0, {}},
        {"\n \r\n\t\n", 0, {}},
        {"一", 1, {"一"}},
        {" 一 二 \r\n", 1, {"一 二"}},
        {"a\r\nb\n\nc\nd\ne\nf\ng", 7, {"a", "b", "c", "d", "e"}},
    };
    for (const Case& c : cases) {
        KeywordSummary summary = SummarizeKeywords(c.keywords);
        EXPECT_EQ(summary.count, c.count) << c.keywords;
        // summary.first is read back through SplitFirstKeywords, so the test checks the pair
        // together rather than how the field is encoded.
        EXPECT_EQ(SplitFirstKeywords(summary.first), c.first) << c.keywords;
    }
}

}  // namespace
}  // namespace tollenby::store
