// The window on a desktop: its start folder, its size, the path box's "~", the page-count box and Qt's
// own texts in Chinese.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <cerrno>
#include <cstring>
#include <map>

#include "app/export_folder.h"
#include "app/main_window.h"
#include "app/main_window_port.h"
#include "app/qt_translations.h"

namespace tollenby {
namespace {

// Each case fixes whether the program folder takes files and which documents folder is named. The
// expected folder is the program folder when it takes files, otherwise the documents folder if it
// exists, otherwise the home folder.
TEST(DefaultExportFolder, TheProgramsFolderOnlyWhenItTakesNewFiles) {
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    // A path inside the temporary folder that is never created, so it is a documents folder that
    // does not exist yet.
    const QString missing = documents.filePath(QStringLiteral("not-there"));
    struct Case {
        const char* name;
        bool programFolderTakesFiles;
        QString documentsFolder;
        QString expected;
    };
    const Case cases[] = {
        {"unpacked into the user's folder", true, documents.path(), "/opt/prog"},
        {"installed", false, documents.path(), documents.path()},
        {"installed, no documents folder yet", false, missing, "/home/u"},
        {"installed, no documents folder named", false, QString(), "/home/u"},
    };
    for (const Case& c : cases) {
        QStringList asked;
        // The probe records every folder it is asked about, so the test can check that only the
        // program folder is tried, and only once.
        auto takes = [&](const QString& folder) {
            asked.append(folder);
            return c.programFolderTakesFiles;
        };
        EXPECT_EQ(DefaultExportFolder("/opt/prog", c.documentsFolder, "/home/u", takes), c.expected)
            << c.name;
        // Even when the program folder is refused, the documents and home folders are never passed
        // to the probe.
        EXPECT_EQ(asked, QStringList({"/opt/prog"})) << c.name;
    }
}

// A writable temporary folder must pass and be left empty; a plain file, a missing path, a path
// under a file and an empty path must all fail.
TEST(FolderTakesNewFiles, TriesAFileAndLeavesNothingBehind) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(FolderTakesNewFiles(folder.path()));
    // Hidden entries are listed too, so a probe file with a leading dot left behind would still be
    // caught.
    EXPECT_TRUE(
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    // Refused whoever runs the test, the superuser included.
    QFile plain(folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A regular file, not a folder, so the answer cannot come from write permission alone.
    EXPECT_FALSE(FolderTakesNewFiles(folder.filePath(QStringLiteral("plain"))));         // a file
    EXPECT_FALSE(FolderTakesNewFiles(folder.filePath(QStringLiteral("missing"))));       // no folder
    EXPECT_FALSE(FolderTakesNewFiles(folder.filePath(QStringLiteral("plain/inside"))));  // under a file
    EXPECT_FALSE(FolderTakesNewFiles(QString()));
}

// A folder on a read-only mount refuses new files to the superuser too, as /usr/bin does to a user.
// Mounting needs privileges a test run may lack; then there is nothing to test here.
class ReadOnlyMount {
  public:
    // The path is kept in the file-name encoding because mount and umount take byte strings, and
    // the destructor needs the same bytes again.
    explicit ReadOnlyMount(const QString& folder) : folder_(QFile::encodeName(folder)) {
        // A small tmpfs is mounted read-only over the folder, hiding its contents until it is
        // unmounted; if mount fails, mounted_ stays false.
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        // errno is read at once, before another call can overwrite it; it only means something
        // when the mount failed.
        error_ = errno;
    }
    // Only a mount this object made is undone, so a skipped test leaves the folder as it was.
    ~ReadOnlyMount() {
        if (mounted_) ::umount(folder_.constData());
    }
    bool Mounted() const { return mounted_; }
    int Error() const { return error_; }

  private:
    QByteArray folder_;
    bool mounted_ = false;
    int error_ = 0;
};

// The folder is first shown to take files as an ordinary folder, so the later refusal can only
// come from the read-only mount over it.
TEST(DefaultExportFolder, AProgramFolderOnAReadOnlyMountIsPassedOver) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString program = home.filePath(QStringLiteral("program"));
    const QString documents = home.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(program) && QDir().mkpath(documents));
    ASSERT_TRUE(FolderTakesNewFiles(program));
    ReadOnlyMount readOnly(program);
    // Skipping rather than failing keeps unprivileged runs passing; the destructor still runs and
    // does nothing.
    if (!readOnly.Mounted()) GTEST_SKIP() << "cannot mount here: " << std::strerror(readOnly.Error());

    EXPECT_FALSE(FolderTakesNewFiles(program));
    // With no probe passed, the real check refuses the mounted folder, so the documents folder is
    // chosen, or the home folder when none is named.
    EXPECT_EQ(DefaultExportFolder(program, documents, home.path()), documents);
    EXPECT_EQ(DefaultExportFolder(program, QString(), home.path()), home.path());
}

// Only "~" alone or followed by "/" at the very start is replaced; a named user, a tilde later in
// the path, a leading space and the empty path come back unchanged.
TEST(ExpandHomeFolder, OnlyALeadingTildeAlone) {
    const std::map<QString, QString> cases = {
        {"~", "/home/u"},
        {"~/", "/home/u/"},
        {"~/导出/a", "/home/u/导出/a"},
        {"~user/x", "~user/x"},
        {"/data/~/x", "/data/~/x"},
        {" ~/x", " ~/x"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(ExpandHomeFolder(path, "/home/u"), expected) << path.toStdString();
}

TEST(MainWindowFit, TheExportsReadTildeAsTheHomeFolder) {
    MainWindow window;
    auto* pathBox = window.findChild<QLineEdit*>(QStringLiteral("编辑框_路径"));
    ASSERT_NE(pathBox, nullptr);
    pathBox->setText(QStringLiteral("~/导出"));
    // The box keeps the tilde; only the values read from the window, directly and through its
    // port, are expanded against the real home folder.
    EXPECT_EQ(pathBox->text(), QStringLiteral("~/导出"));  // shown as typed
    EXPECT_EQ(window.PathText(), QDir::homePath() + QStringLiteral("/导出"));
    EXPECT_EQ(window.Port().PathText(), QDir::homePath() + QStringLiteral("/导出"));
}

TEST(MainWindowFit, ThePageCountBoxTakesDigitsOnly) {
    MainWindow window;
    auto* pages = window.findChild<QLineEdit*>(QStringLiteral("编辑框_采集页数"));
    ASSERT_NE(pages, nullptr);
    pages->clear();
    // Letters, spaces and signs are dropped as they are typed, leaving the ASCII digits in their
    // order.
    QTest::keyClicks(pages, QStringLiteral("a1- x2+3"));
    EXPECT_EQ(pages->text(), QStringLiteral("123"));
    pages->clear();
    pages->insert(QStringLiteral("4"));
    pages->insert(QStringLiteral("５"));  // a full-width digit is no ASCII digit either
    pages->insert(QStringLiteral("1"));
    // With "41" already in the box only one more character fits, so only "2" of "23" lands, and
    // the request reads 412 as a number.
    pages->insert(QStringLiteral("23"));  // beyond three characters
    EXPECT_EQ(pages->text(), QStringLiteral("412"));
    EXPECT_EQ(window.CollectRequest().pages, 412);
}

TEST(MainWindowFit, OnlyTheTableAndTheStatusBarGrow) {
    MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The designed size is both the minimum size and the starting size.
    EXPECT_EQ(window.minimumSize(), QSize(968, 588));
    EXPECT_EQ(window.size(), QSize(968, 588));
    auto* table = window.findChild<QTableView*>(QStringLiteral("超级列表框1"));
    auto* status = window.findChild<QStatusBar*>(QStringLiteral("状态条1"));
    ASSERT_TRUE(table && status);
    // Children inside the table or the status bar move with them, so they are left out of the
    // unchanged-geometry check.
    auto grows = [&](QWidget* child) {
        return child == table || child == status || table->isAncestorOf(child) || status->isAncestorOf(child);
    };
    std::map<QWidget*, QRect> before;
    for (QWidget* child : window.findChildren<QWidget*>())
        if (!grows(child)) before[child] = child->geometry();
    // Guards against a nearly empty map, which would let the geometry loop pass without checking
    // anything.
    ASSERT_GT(before.size(), 25u);

    // Bounded: the platform reports the new size within a few event rounds.
    auto resizeTo = [&](QSize size) {
        window.resize(size);
        // Polls for at most 50 rounds of 10 ms until the table has taken the window's width.
        for (int i = 0; i < 50 && table->width() != window.width(); ++i) QTest::qWait(10);
    };
    resizeTo(QSize(1300, 900));
    EXPECT_EQ(window.size(), QSize(1300, 900));
    // The window grew by 332 wide and 312 high; the table takes all the extra height (441+312),
    // and the 20-high status bar sits at 900-20=880.
    EXPECT_EQ(table->geometry(), QRect(0, 130, 1300, 441 + 312));
    EXPECT_EQ(status->geometry(), QRect(0, 880, 1300, 20));
    for (const auto& [child, geometry] : before)
        EXPECT_EQ(child->geometry(), geometry) << child->objectName().toStdString();

    // Asked to shrink below its designed size, it stops there.
    resizeTo(QSize(600, 400));
    // A request below the minimum is clamped, and the status bar returns to 588-20=568.
    EXPECT_EQ(window.size(), QSize(968, 588));
    EXPECT_EQ(table->geometry(), QRect(0, 130, 968, 441));
    EXPECT_EQ(status->geometry(), QRect(0, 568, 968, 20));
}

TEST(QtTranslations, QtsOwnTextsAreChinese) {
    QTranslator translator;
    // The translator must load and install, or the check below would only see Qt's English texts.
    ASSERT_TRUE(InstallQtTranslations(translator));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // Removed again so later tests in the same process do not see translated texts.
    QCoreApplication::removeTranslator(&translator);
}

}  // namespace
}  // namespace tollenby
