/*
 * Checks that AtomicFile and WriteFileAtomically leave the target either untouched or fully
 * replaced, and never leave their temporary file behind. Failures report the path involved and a
 * cause worded by ErrnoText. Each test works in a ScratchDir, whose Names lists what the folder
 * holds.
 */
#include "export/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "export/errno_text.h"
#include "tests/export/xls_readback.h"

namespace tollenby {
namespace {

TEST(AtomicFile, ReplacesTheTargetOnlyWhenCommitted) {
    testing::ScratchDir dir;
    const std::string path = dir.File("data.csv");
    testing::WriteBytes(path, "old bytes");
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("half of the new"));
        EXPECT_EQ(testing::ReadBytes(path), "old bytes") << "nothing shows before the commit";
        // Abandoned, as a writer does when its next step fails.
    }
    EXPECT_EQ(testing::ReadBytes(path), "old bytes");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.csv"}) << "the temporary file is gone";

    EXPECT_TRUE(WriteFileAtomically(path, "new bytes"));
    EXPECT_EQ(testing::ReadBytes(path), "new bytes");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"data.csv"});
    // Empty content still replaces the old bytes rather than being skipped.
    EXPECT_TRUE(WriteFileAtomically(path, ""));
    EXPECT_EQ(testing::ReadBytes(path), "") << "empty bytes still make the file";
}

TEST(AtomicFile, FailuresNameTheFileAndTheCause) {
    testing::ScratchDir dir;
    // "taken/inside" makes "taken" a non-empty folder, which a file cannot replace.
    std::filesystem::create_directories(dir.File("taken/inside"));
    struct Case {
        const char* what;
        std::string path;
        std::string mustMention;
    } cases[] = {
        {"missing folder", dir.File("missing/1.gif"), dir.File("missing")},
        {"no file name", dir.Path() + "/", "没有文件名"},
        {"target is a non-empty folder", dir.File("taken"), dir.File("taken")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteResult result = WriteFileAtomically(c.path, "bytes");
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.reason.find(c.mustMention), std::string::npos) << result.reason;
    }
    // After all three failures the folder holds only "taken", and its contents survive.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"taken"}) << "no temporary file is left behind";
    EXPECT_TRUE(std::filesystem::exists(dir.File("taken/inside")));
}

// The reasons a user meets are in Chinese; any other keeps the system's words.
TEST(ErrnoText, CommonErrorsInChineseOthersAsTheSystemSays) {
    struct Case {
        int error;
        std::string text;
    };
    const Case cases[] = {
        {ENOENT, "文件或文件夹不存在"},
        {EACCES, "没有权限"},
        {EPERM, "没有权限"},
        {EROFS, "文件系统是只读的"},
        {ENOSPC, "磁盘已满"},
        {EDQUOT, "磁盘已满"},
        {EFBIG, "文件过大"},
        {EISDIR, std::strerror(EISDIR)},
        {EMFILE, std::strerror(EMFILE)},
    };
    // EACCES and EPERM share one text, as do ENOSPC and EDQUOT. EISDIR and EMFILE fall back to
    // std::strerror.
    for (const Case& c : cases) EXPECT_EQ(ErrnoText(c.error), c.text) << c.error;
}

TEST(AtomicFile, ReasonsFromTheSystemAreWordedForTheUser) {
    testing::ScratchDir dir;
    WriteResult missing = WriteFileAtomically(dir.File("missing/data.csv"), "bytes");
    // When the file cannot be created, the reason names the folder rather than the file.
    EXPECT_EQ(missing.reason, "无法在文件夹 " + dir.File("missing") + " 中创建文件：文件或文件夹不存在");
    WriteResult tooLarge;
    {
        // The limit of 1000 bytes is held only for this block, so the 5000-byte write fails with
        // the text for EFBIG.
        testing::FileSizeLimit limit(1000);
        tooLarge = WriteFileAtomically(dir.File("data.csv"), std::string(5000, 'x'));
    }
    EXPECT_EQ(tooLarge.reason, "写入 " + dir.File("data.csv") + " 时出错：文件过大");
}

}  // namespace
}  // namespace tollenby
