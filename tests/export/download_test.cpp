// The download's plain logic: which rows each export option takes, the window's texts, and the job's
// loop against fakes and against the demo site.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collect/result_rows.h"
#include "demo/demo_content.h"
#include "demo/demo_site.h"
#include "demo/test_authority.h"
#include "export/download_job.h"
#include "export/download_jobs.h"
#include "export/folder_sync.h"
#include "export/image_bytes.h"
#include "export/qr_selection.h"
#include "tests/export/xls_readback.h"
#include "text/encoding.h"
#include "web/address_rule.h"
#include "web/fetch_control.h"
#include "web/process_address_rule.h"

namespace tollenby {
namespace {

using namespace std::chrono_literals;

Text Gbk(const std::string& utf8) {
    return Utf8ToLocal(utf8);
}

// A ResultList row given in UTF-8: source (column 3), region (7) and QR image (10).
RowCells Row(const std::string& source, const std::string& region, const std::string& qr) {
    // Cells left unset stay default-constructed, so the sample rows differ only in the three
    // columns the selection reads.
    RowCells cells;
    cells[kColumnSource] = Gbk(source);
    cells[kColumnRegion] = Gbk(region);
    cells[kColumnQrImage] = Gbk(qr);
    return cells;
}

// A table with every kind of row the choice has to tell apart.
void FillSampleRows(ResultRows& rows) {
    // The QR cells q1 to q9 name the rows by position, so each expected list in
    // EachOptionTakesItsRowsInOrder can be read back to the row it came from.
    rows.AppendCells(Row("微信群", "上海", "q1"));
    rows.AppendCells(Row("个人微信", "北京", "q2"));
    rows.AppendCells(Row("公众号", "上海", "q3"));
    rows.AppendCells(Row("微信群", "上海", "文章已经删除"));    // deleted group in 上海
    rows.AppendCells(Row("来自微信群聊", "", ""));              // group, nothing fetched yet
    rows.AppendCells(Row("个人微信号", "上海市", "q6"));        // region is not 上海
    rows.AppendCells(Row("微信", "", "q7"));                    // neither group nor personal
    rows.AppendCells(Row("个人微信", "", "前文章已经删除后"));  // marker inside the cell
    rows.AppendCells(Row("微信群", "Shanghai", "q9"));
}

// Traced through the sample rows: the group option takes q1 and q9 but not row 4 (the deleted
// marker) or row 5 (an empty address). The personal option takes q2 and q6 ("个人微信号" counts) but
// not row 8, whose cell contains the marker. The region option with "" takes rows 7 and 8, while
// row 5 drops out for its empty address.
TEST(QrSelection, EachOptionTakesItsRowsInOrder) {
    ResultRows rows;
    FillSampleRows(rows);
    const std::vector<QrRowTexts> snapshot = QrRowsOf(rows);
    // One snapshot entry per table row, including rows with empty cells, so the cases below are
    // checked against a known row count.
    ASSERT_EQ(snapshot.size(), 9u);

    struct Case {
        ExportOption option;
        std::string region;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        // An empty address is no link, whatever the option.
        {ExportOption::AllQrCodes, "", {"q1", "q2", "q3", "q6", "q7", "q9"}},
        {ExportOption::GroupQrCodes, "", {"q1", "q9"}},
        {ExportOption::PersonalQrCodes, "", {"q2", "q6"}},
        // By region: exact equality only, the deleted marker is not looked at.
        {ExportOption::ByRegion, "上海", {"q1", "q3", "文章已经删除"}},
        {ExportOption::ByRegion, "", {"q7", "前文章已经删除后"}},
        {ExportOption::ByRegion, "shanghai", {}},
        {ExportOption::ByRegion, "天津", {}},
        {ExportOption::Spreadsheet, "", {}},
    };
    for (const Case& c : cases) {
        // Expected addresses go through the same conversion as the cells, so the comparison is
        // byte for byte in the local encoding.
        TextArray expected;
        for (const std::string& address : c.addresses) expected.push_back(Gbk(address));
        // The option is printed as an integer so a failing case can be found in the table above.
        EXPECT_EQ(SelectQrAddresses(c.option, Gbk(c.region), snapshot), expected)
            << "option " << static_cast<int>(c.option) << " region '" << c.region << "'";
    }
}

// Rows added by Append plus SetCell and rows added by AppendCells must both show up, in table
// order.
TEST(QrSelection, SnapshotFollowsRowOrderAndEmptyTableGivesNothing) {
    ResultRows rows;
    EXPECT_TRUE(QrRowsOf(rows).empty());
    rows.Append("t", "u", Gbk("微信群"));
    // The QR cell is set without conversion because the ASCII text is the same in either encoding.
    rows.SetCell(rows.IdAt(0), kColumnQrImage, "first");
    rows.AppendCells(Row("个人微信", "北京", "second"));
    const std::vector<QrRowTexts> snapshot = QrRowsOf(rows);
    ASSERT_EQ(snapshot.size(), 2u);
    EXPECT_EQ(snapshot[0].source, Gbk("微信群"));
    EXPECT_EQ(snapshot[0].qrImage, "first");
    EXPECT_EQ(snapshot[1].region, Gbk("北京"));
    EXPECT_EQ(snapshot[1].qrImage, "second");
}

// Labels are made in the local encoding and turned back into UTF-8 here, so the expected texts can
// be written as plain literals.
TEST(DownloadTexts, ReadByteForByte) {
    EXPECT_EQ(AnsiToUtf8(UrlCountLabel(12)), "共计：12个有效二维码链接");
    EXPECT_EQ(AnsiToUtf8(UrlCountLabel(0)), "共计：0个有效二维码链接");
    EXPECT_EQ(AnsiToUtf8(DownloadingLabel(3)), "正在下载第3个二维码图片");
    EXPECT_EQ(AnsiToUtf8(DownloadingLabel(10)), "正在下载第10个二维码图片");
    // With no failures the label stops after the written count. The ", 失败" part appears only when
    // failed is above zero, even when nothing was written (the 0/2 case below).
    EXPECT_EQ(AnsiToUtf8(DownloadDoneLabel({.written = 12, .failed = 0})), "下载完成！共计下载:12个");
    EXPECT_EQ(AnsiToUtf8(DownloadDoneLabel({.written = 0, .failed = 0})), "下载完成！共计下载:0个");
    EXPECT_EQ(AnsiToUtf8(DownloadDoneLabel({.written = 9, .failed = 3})), "下载完成！共计下载:9个，失败:3个");
    EXPECT_EQ(AnsiToUtf8(DownloadDoneLabel({.written = 0, .failed = 2})), "下载完成！共计下载:0个，失败:2个");
    // A non-empty commonFailure is added in parentheses after the failure count, as in 9 written,
    // 3 failed, "HTTP 404".
    EXPECT_EQ(AnsiToUtf8(DownloadDoneLabel({.written = 9, .failed = 3, .commonFailure = "HTTP 404"})),
              "下载完成！共计下载:9个，失败:3个（HTTP 404）");
    EXPECT_EQ(AnsiToUtf8(DownloadDoneLabel({.written = 1, .failed = 1, .commonFailure = "不是图片"})),
              "下载完成！共计下载:1个，失败:1个（不是图片）");
}

// ImagePath always inserts "/", so a trailing slash gives a double slash and an empty folder gives
// "/7.gif". That is why an empty folder has to be turned away before any path is built.
TEST(DownloadTexts, ImagePathAddsTheSeparatorAlways) {
    EXPECT_EQ(ImagePath("/data/out", 1), "/data/out/1.gif");
    EXPECT_EQ(ImagePath("/data/out/", 10), "/data/out//10.gif");
    EXPECT_EQ(ImagePath("", 7), "/7.gif");
}

// Status is judged before content: GIF bytes under 404 still report "HTTP 404", and an empty 200
// body reports "回应为空" rather than "不是图片". A status of 0 means no response, whatever bytes came
// with it.
TEST(ImageArrival, OnlyA2xxImageCounts) {
    EXPECT_TRUE(ImageArrived({"GIF89a", 200}));
    EXPECT_TRUE(ImageArrived({"GIF89a", 203}));
    EXPECT_FALSE(ImageArrived({"<html>请稍后再试</html>", 200}));
    EXPECT_EQ(ImageFailureReason({"<html>请稍后再试</html>", 200}), "不是图片");
    EXPECT_EQ(ImageFailureReason({"", 200}), "回应为空");
    EXPECT_EQ(ImageFailureReason({"GIF89a", 404}), "HTTP 404");
    EXPECT_FALSE(ImageArrived({"<html>not found</html>", 404}));
    EXPECT_FALSE(ImageArrived({"moved", 302}));
    EXPECT_FALSE(ImageArrived({"", 200}));
    EXPECT_FALSE(ImageArrived({"", 0}));
    EXPECT_FALSE(ImageArrived({"partial", 0}));
}

// The first bytes of every kind of image a directory site serves, and of what it serves instead.
TEST(ImageBytes, TellsImagesFromOtherBodies) {
    struct Case {
        std::string what;
        std::string bytes;
        bool image;
    };
    // The explicit length keeps the four bytes after "RIFF" intact, including the embedded NULs
    // that a plain literal would cut off.
    const std::string riff = std::string("RIFF") + std::string("\x24\x00\x00\x00", 4);
    const Case cases[] = {
        {"GIF 89a", "GIF89a\x01\x00", true},
        {"GIF 87a", "GIF87a", true},
        {"PNG", "\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", true},
        {"JPEG", "\xFF\xD8\xFF\xE0\x00\x10JFIF", true},
        {"WebP", riff + "WEBPVP8 ", true},
        {"BMP", std::string("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", 14), true},
        {"HTML page", "<!DOCTYPE html><html><body>访问过于频繁</body></html>", false},
        {"JSON error", "{\"error\":\"blocked\"}", false},
        {"empty", "", false},
        {"GIF cut short", "GIF8", false},
        {"GIF of another version", "GIF90a", false},
        {"PNG cut short", "\x89PNG", false},
        {"RIFF of another kind", riff + "WAVEfmt ", false},
        {"two letters BM", "BM", false},
        {"JPEG's first two bytes only", "\xFF\xD8", false},
    };
    // Each case checks a signature only up to its first bytes. The short cases show that a partial
    // signature is not enough.
    for (const Case& c : cases) EXPECT_EQ(LooksLikeAnImage(c.bytes), c.image) << c.what;
    // QrImageGif gives no value for an id the demo site does not serve. Every image the demo site
    // does serve must pass the check, or the site tests below would fail them all.
    for (std::uint32_t id = 1; id <= 12; ++id) {
        if (std::optional<std::string> gif = demo::QrImageGif(id)) {
            EXPECT_TRUE(LooksLikeAnImage(*gif)) << id;
        }
    }
}

// A job over fakes that logs what happened, in order.
struct FakeDownload {
    std::vector<std::string> log;
    std::map<std::string, FetchedImage> served;  // by address; anything else: no connection
    std::map<std::string, std::string> files;    // what was written, by path
    // Every path the job builds in these tests starts with "/one/", which the expected logs spell
    // out.
    std::string folder = "/one";
    std::string failingPath;  // the writer fails for this path

    // Each callback captures this, so the FakeDownload must outlive the RunDownloadJob call that
    // uses the returned io.
    DownloadJobIo Io() {
        DownloadJobIo io;
        io.folder = folder;
        io.fetch = [this](const Text& address, std::stop_token) {
            log.push_back("fetch " + address);
            auto found = served.find(address);
            // An address with no entry gets a default FetchedImage, which the job records as
            // "没有回应", as in row 4 of the index below.
            return found == served.end() ? FetchedImage{} : found->second;
        };
        io.write = [this](const std::string& path, std::string_view bytes) {
            log.push_back("write " + path);
            if (path == failingPath) return WriteResult::Failure("disk full");
            files[path] = std::string(bytes);
            return WriteResult::Success();
        };
        io.remove = [this](const std::string& path) {
            log.push_back("remove " + path);
            files.erase(path);
        };
        io.folderProblem = [](const std::string&) {
            return std::string();
        };  // the fake folders take anything
        // Sync is logged so the tests can see it happen after the index is written and before
        // finished is reported.
        io.syncFolder = [this](const std::string& synced) {
            log.push_back("sync " + synced);
            return WriteResult::Success();
        };
        return io;
    }
    DownloadJobView View() {
        DownloadJobView view;
        view.started = [this](std::size_t total) { log.push_back("started " + std::to_string(total)); };
        view.imageStarting = [this](std::size_t i) { log.push_back("image " + std::to_string(i)); };
        view.finished = [this](const DownloadCounts& counts) {
            log.push_back("finished " + std::to_string(counts.written) + "/" + std::to_string(counts.failed));
        };
        return view;
    }
};

// Traced: a is written; b (404), c (empty body) and d (no entry) each fail before any write; e
// arrives but its write fails. That gives 1 written and 4 failed. Every failed number gets a
// remove, even one that was never written, and the index is written only after the last image.
TEST(DownloadJob, ReportsBeforeEachFetchAndRemovesWhatFailed) {
    FakeDownload fake;
    fake.served = {
        {"a", {"GIF89aAAA", 200}}, {"b", {"not found", 404}}, {"c", {"", 200}}, {"e", {"GIF89aEEE", 200}}};
    // A stale file under number 2 must be gone once b fails, so no image from an earlier run stays
    // under a failed number.
    fake.files["/one/2.gif"] = "stale";
    // The fifth image's write fails after arrival, so its failure reason comes from the writer
    // ("disk full") rather than from the fetch.
    fake.failingPath = "/one/5.gif";
    // "d" is refused (no entry); the fifth image arrives but cannot be written.
    DownloadCounts counts = RunDownloadJob({"a", "b", "c", "d", "e"}, fake.Io(), fake.View());
    EXPECT_EQ(counts.written, 1u);
    EXPECT_EQ(counts.failed, 4u);
    const std::vector<std::string> expected = {
        "started 5",         "image 1",           "fetch a",
        "write /one/1.gif",  "image 2",           "fetch b",
        "remove /one/2.gif", "image 3",           "fetch c",
        "remove /one/3.gif", "image 4",           "fetch d",
        "remove /one/4.gif", "image 5",           "fetch e",
        "write /one/5.gif",  "remove /one/5.gif", "write /one/images.csv",
        "sync /one",         "finished 1/4",
    };
    EXPECT_EQ(fake.log, expected);
    // Each file's line tells its row and what became of it.
    EXPECT_EQ(fake.files["/one/images.csv"],
              "\xEF\xBB\xBF文件,ID,群/公众号名称,来自,地区,二维码图片,结果\r\n"
              "1.gif,,,,,a,成功\r\n2.gif,,,,,b,HTTP 404\r\n3.gif,,,,,c,回应为空\r\n"
              "4.gif,,,,,d,没有回应\r\n5.gif,,,,,e,无法写入文件：disk full\r\n");
    // The index is dropped from the map so the comparison covers the images alone: only 1.gif is
    // left, and the stale 2.gif has gone.
    fake.files.erase("/one/images.csv");
    EXPECT_EQ(fake.files, (std::map<std::string, std::string>{{"/one/1.gif", "GIF89aAAA"}}));
}

// The second case shows the majority winning: two "不是图片" against one 404. In the third case 503
// and 404 occur once each, and the expected reason is the earlier image's.
TEST(DownloadJob, TheFinalCountsNameTheReasonMostFailuresShare) {
    struct Case {
        std::map<std::string, FetchedImage> served;
        std::string common;
    };
    const Case cases[] = {
        {{{"a", {"GIF89a", 200}}, {"b", {"GIF89a", 200}}, {"c", {"GIF89a", 200}}}, ""},
        {{{"a", {"gone", 404}}, {"b", {"<html>", 200}}, {"c", {"<html>", 200}}}, "不是图片"},
        {{{"a", {"busy", 503}}, {"b", {"gone", 404}}, {"c", {"GIF89a", 200}}}, "HTTP 503"},
    };
    for (const Case& c : cases) {
        FakeDownload fake;
        fake.served = c.served;
        DownloadCounts counts = RunDownloadJob({"a", "b", "c"}, fake.Io(), {});
        EXPECT_EQ(counts.commonFailure, c.common);
        // commonFailure is empty exactly when nothing failed.
        EXPECT_EQ(counts.failed == 0, c.common.empty());
    }
}

// With no addresses the job reports started and finished only: no index is written and no folder
// sync is asked for.
TEST(DownloadJob, EmptyListFinishesAtOnce) {
    FakeDownload fake;
    DownloadCounts counts = RunDownloadJob({}, fake.Io(), fake.View());
    EXPECT_EQ(counts.written + counts.failed, 0u);
    EXPECT_EQ(fake.log, (std::vector<std::string>{"started 0", "finished 0/0"}));
}

// The fetch requests the stop itself and then sees its own token stopped. Only the image in flight
// is counted, as failed with "下载已停止". b and c are never fetched, yet the index is still written
// and the folder synced.
TEST(DownloadJob, StopEndsAfterTheImageInFlight) {
    FakeDownload fake;
    std::stop_source stop;
    DownloadJobIo io = fake.Io();
    io.fetch = [&](const Text& address, std::stop_token token) {
        fake.log.push_back("fetch " + address);
        stop.request_stop();  // the stop arrives while this image is on its way
        return token.stop_requested() ? FetchedImage{} : FetchedImage{"GIF89aX", 200};
    };
    DownloadCounts counts = RunDownloadJob({"a", "b", "c"}, io, fake.View(), stop.get_token());
    EXPECT_EQ(counts.written, 0u);
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(fake.log, (std::vector<std::string>{"started 3", "image 1", "fetch a", "remove /one/1.gif",
                                                  "write /one/images.csv", "sync /one", "finished 0/1"}));
    EXPECT_TRUE(fake.files["/one/images.csv"].ends_with("\r\n1.gif,,,,,a,下载已停止\r\n"));
}

// A 5000-byte file is replaced by exactly the new bytes, and an empty write leaves an empty file
// rather than the old content.
TEST(ImageFiles, WriteReplacesWholeAndFailsForAMissingFolder) {
    testing::ScratchDir dir;
    const std::string path = dir.File("1.gif");
    testing::WriteBytes(path, std::string(5000, 'o'));
    ASSERT_TRUE(WriteImageFile(path, "new").ok);
    EXPECT_EQ(testing::ReadBytes(path), "new");
    ASSERT_TRUE(WriteImageFile(path, "").ok);
    EXPECT_EQ(testing::ReadBytes(path), "");

    // A write into a folder that does not exist fails with a reason and leaves nothing else in the
    // scratch folder.
    WriteResult missing = WriteImageFile(dir.File("nope/1.gif"), "x");
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.reason.empty());
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"1.gif"})) << "no temporary file is left behind";

    // Removing a file that is already gone is quiet, and a directory with an image's name is left
    // in place.
    RemoveImageFile(path);
    RemoveImageFile(path);  // nothing there any more: quiet
    std::filesystem::create_directory(dir.File("2.gif"));
    RemoveImageFile(dir.File("2.gif"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"2.gif"})) << "a folder of that name stays";
}

// The real fetch and writer against the demo site: ids 1..14 (6 is missing: 404), one refused
// address and one empty address.
TEST(DownloadJobAgainstDemoSite, FilesHoldTheServedBytesAndFailuresLeaveNoFile) {
    // The real fetch needs the HTTP layer set up first, so every demo-site test begins with this.
    ASSERT_TRUE(InitHttp());
    demo::DemoSite site;
    ASSERT_TRUE(site.Start());
    // A server is started and stopped to get an address nothing answers, which makes a refused
    // connection rather than an HTTP error.
    demo::DemoSite closed;
    ASSERT_TRUE(closed.Start());
    const std::string refused = closed.BaseUrl() + "/qr/1.gif";
    closed.Stop();

    TextArray addresses;
    std::map<std::size_t, std::string> expected;  // number -> bytes
    for (std::uint32_t id = 1; id <= 14; ++id) {
        addresses.push_back(site.BaseUrl() + "/qr/" + std::to_string(id) + ".gif");
        // The key is the address's list position, which equals the id because the list starts at
        // id 1. A missing id gets no key, so later checks expect no file under it.
        if (std::optional<std::string> gif = demo::QrImageGif(id)) expected[addresses.size()] = *gif;
    }
    addresses.push_back(refused);  // 15
    addresses.push_back("");       // 16
    ASSERT_EQ(expected.count(6), 0u) << "the demo site's image 6 is the missing one";
    std::set<std::string> distinct;
    for (const auto& [number, bytes] : expected) distinct.insert(bytes);
    ASSERT_EQ(distinct.size(), expected.size())
        << "every image differs, so a file under the wrong number shows";

    testing::ScratchDir dir;
    // Stale files of an earlier run: 6 and 15 must go, 20 (above this run's count) stays.
    for (const char* name : {"6.gif", "15.gif", "20.gif"}) testing::WriteBytes(dir.File(name), "old");

    DownloadJobIo io;
    io.folder = dir.Path();
    // Retry waits are scaled down so the three tries of the refused address keep the test short.
    io.retry.waitScale = 0.01;  // the refused address is tried three times
    DownloadCounts counts = RunDownloadJob(addresses, io, {});
    // Fourteen ids minus the missing id 6 give 13 images. The failures are id 6, the refused
    // address and the empty address.
    EXPECT_EQ(counts.written, 13u);
    EXPECT_EQ(counts.failed, 3u);

    std::vector<std::string> names;
    for (const auto& [number, bytes] : expected) {
        names.push_back(std::to_string(number) + ".gif");
        EXPECT_EQ(testing::ReadBytes(dir.File(names.back())), bytes) << names.back();
    }
    names.push_back("20.gif");
    names.push_back("images.csv");
    std::sort(names.begin(), names.end());
    // dir.Names is compared to the sorted list, so "10.gif" comes before "2.gif" here.
    EXPECT_EQ(dir.Names(), names) << "unpadded names, nothing under a failed number";
    EXPECT_EQ(testing::ReadBytes(dir.File("20.gif")), "old");
}

// A site whose certificate no trusted authority signed: the index names the certificate rather than a
// broken connection.
TEST(DownloadJobAgainstDemoSite, AnUntrustedCertificateIsNamed) {
    ASSERT_TRUE(InitHttp());
    demo::TestAuthority stranger;
    // The authority is made with openssl, so without it the test stops here rather than failing
    // later.
    ASSERT_TRUE(stranger.ok) << "openssl could not make the authority";
    demo::DemoSite site(stranger.certificateFile, stranger.keyFile);
    ASSERT_TRUE(site.Start());
    testing::ScratchDir dir;
    DownloadJobIo io;
    io.folder = dir.Path();
    // The job is run with the default io, so the real fetch decides trust and the index gets a
    // named reason rather than a broken connection.
    DownloadCounts counts = RunDownloadJob({site.BaseUrl() + "/qr/1.gif"}, io, {});
    EXPECT_EQ(counts.written, 0u);
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"images.csv"}));
    EXPECT_TRUE(testing::ReadBytes(dir.File("images.csv")).ends_with("/qr/1.gif,证书不受信任\r\n"))
        << testing::ReadBytes(dir.File("images.csv"));
}

// A site that blocks us answers an image address with a page of its own, status 200: no file is kept
// under that number (an older one goes too), and images.csv says why.
TEST(DownloadJobAgainstDemoSite, APageInsteadOfAnImageIsNoImage) {
    ASSERT_TRUE(InitHttp());
    demo::DemoSite site;
    ASSERT_TRUE(site.Start());
    // The site answers image addresses with a page of its own, status 200.
    site.SetBlocking(true);
    testing::ScratchDir dir;
    testing::WriteBytes(dir.File("1.gif"), "an image of an earlier run");
    DownloadJobIo io;
    io.folder = dir.Path();
    DownloadCounts counts = RunDownloadJob({site.BaseUrl() + "/qr/1.gif"}, io, {});
    EXPECT_EQ(counts.written, 0u);
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"images.csv"}));
    EXPECT_TRUE(testing::ReadBytes(dir.File("images.csv")).ends_with("/qr/1.gif,不是图片\r\n"))
        << testing::ReadBytes(dir.File("images.csv"));
    // A 200 page is a final answer and is tried once, unlike the refused address in the test
    // above, which is tried three times.
    EXPECT_EQ(site.RequestTargetsStartingWith("/qr/").size(), 1u) << "not retried";
}

// QR image addresses come from page content: with the search host treated as public, an image on
// another loopback server, by its literal address or by a name resolving to it, is refused unasked.
TEST(DownloadJobAgainstDemoSite, AnImageWhereThePagesMayNotSendUsIsRefused) {
    ASSERT_TRUE(InitHttp());
    demo::DemoSite searchSite;
    demo::DemoSite elsewhere;
    ASSERT_TRUE(searchSite.Start() && elsewhere.Start());
    // The rule is process-wide, so it is reset right after the job and before any assertion that
    // could return early and leave it set for later tests.
    SetProcessAddressRule(AddressRule::ForSearchHostTreatedAsPublic(searchSite.HostPort()));
    testing::ScratchDir dir;
    DownloadJobIo io;
    io.folder = dir.Path();
    const std::string port = std::to_string(elsewhere.Port());
    DownloadCounts counts =
        RunDownloadJob({searchSite.BaseUrl() + "/qr/1.gif", "http://127.0.0.1:" + port + "/qr/1.gif",
                        "http://localhost:" + port + "/qr/1.gif"},
                       io, {});
    SetProcessAddressRule(std::nullopt);
    EXPECT_EQ(counts.written, 1u);
    EXPECT_EQ(counts.failed, 2u);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"1.gif", "images.csv"}));
    const std::string index = testing::ReadBytes(dir.File("images.csv"));
    EXPECT_NE(index.find("2.gif,,,,,http://127.0.0.1:" + port + "/qr/1.gif,地址不允许\r\n"),
              std::string::npos)
        << index;
    EXPECT_NE(index.find("3.gif,,,,,http://localhost:" + port + "/qr/1.gif,地址不允许\r\n"),
              std::string::npos)
        << index;
    // Both spellings of the other server are refused before any request reaches it.
    EXPECT_TRUE(elsewhere.RequestTargets().empty()) << "a refused server was asked";
}

// One job at a time writes into a folder, however the folder is spelled; other folders are free, and
// the folder is free again once its job has ended.
TEST(DownloadJobs, OneJobPerFolder) {
    testing::ScratchDir dir;
    std::filesystem::create_directory(dir.File("a"));
    std::filesystem::create_directory(dir.File("b"));
    // The symlink names folder a by another path, so the busy check must resolve links and not
    // just compare strings.
    std::filesystem::create_directory_symlink(dir.File("a"), dir.File("link"));
    std::mutex lock;
    std::condition_variable_any released;
    bool open = false;
    // The held job blocks until open is set or its stop token fires, which keeps folder a busy for
    // the checks below.
    auto held = [&](std::stop_token stop) {
        std::unique_lock guard(lock);
        released.wait(guard, stop, [&] { return open; });
    };
    DownloadJobs jobs;
    ASSERT_TRUE(jobs.Start(dir.File("a"), held));
    // A trailing slash, a ".." detour and the symlink all count as folder a.
    for (const std::string& same : {dir.File("a"), dir.File("a/"), dir.File("b/../a"), dir.File("link")}) {
        EXPECT_TRUE(jobs.FolderBusy(same)) << same;
        EXPECT_FALSE(jobs.Start(same, held)) << same;
    }
    EXPECT_FALSE(jobs.FolderBusy(dir.File("b")));
    EXPECT_TRUE(jobs.Start(dir.File("b"), [](std::stop_token) {}));
    // A folder that does not exist yet can still be claimed.
    EXPECT_TRUE(jobs.Start(dir.File("not yet made"), [](std::stop_token) {}));
    {
        std::lock_guard guard(lock);
        open = true;
    }
    released.notify_all();
    // WaitUntilIdle gives true once every started job has returned. Only then is folder a free to
    // start again.
    ASSERT_TRUE(jobs.WaitUntilIdle(5s));
    EXPECT_FALSE(jobs.FolderBusy(dir.File("a")));
    EXPECT_TRUE(jobs.Start(dir.File("a"), [](std::stop_token) {}));
}

TEST(FolderSync, SyncsAFolderAndNamesOneItCannot) {
    testing::ScratchDir dir;
    // A WriteResult tests true on success. The failure reason names the folder followed by the
    // system's text.
    EXPECT_TRUE(SyncFolder(dir.Path()));
    const WriteResult missing = SyncFolder(dir.File("missing"));
    EXPECT_EQ(missing.reason, "无法同步文件夹 " + dir.File("missing") + "：文件或文件夹不存在");
    EXPECT_EQ(FolderOf("/data/out/1.gif"), "/data/out");
    // A bare file name gives "." as its folder.
    EXPECT_EQ(FolderOf("1.gif"), ".");
}

// A job whose folder could not be synced after its renames says so in its final text.
TEST(DownloadJob, AFolderThatCannotBeSyncedIsNamed) {
    // The sync failure leaves the written count as it is. Because nothing failed, the label
    // carries the sync reason straight after the count, with no failure part.
    FakeDownload fake;
    fake.served = {{"a", {"GIF89a", 200}}};
    DownloadJobIo io = fake.Io();
    io.syncFolder = [](const std::string& folder) {
        return WriteResult::Failure("无法同步文件夹 " + folder + "：I/O");
    };
    DownloadCounts counts = RunDownloadJob({"a"}, io, {});
    EXPECT_EQ(counts.written, 1u);
    EXPECT_EQ(AnsiToUtf8(DownloadDoneLabel(counts)), "下载完成！共计下载:1个，无法同步文件夹 /one：I/O");
}

TEST(DownloadJobs, StopEndsAJobWaitingForAnImage) {
    ASSERT_TRUE(InitHttp());
    demo::DemoSite site;
    ASSERT_TRUE(site.Start());
    // Responses are held so the job's first image stays in flight until the stop arrives.
    site.PauseResponses();
    testing::ScratchDir dir;
    std::vector<DownloadCounts> results;
    {
        DownloadJobs jobs;
        jobs.Start(dir.Path(), [&](std::stop_token stop) {
            DownloadJobIo io;
            io.folder = dir.Path();
            results.push_back(
                RunDownloadJob({site.BaseUrl() + "/qr/1.gif", site.BaseUrl() + "/qr/2.gif"}, io, {}, stop));
        });
        // Waiting for a request in flight makes sure the stop hits a fetch that is under way, not
        // one that has not started yet.
        ASSERT_TRUE(site.WaitForInFlight(1, 5s));
        EXPECT_EQ(jobs.Running(), 1u);
        // A short wait that times out shows the job is really blocked before it is stopped.
        EXPECT_FALSE(jobs.WaitUntilIdle(50ms));
        // Stop signals the token passed to the job, and the fetch in flight ends with "下载已停止".
        jobs.Stop();
        EXPECT_TRUE(jobs.WaitUntilIdle(5s));
    }  // joined here
    // Responses resume only after the job has been joined, so the held request cannot complete and
    // turn the stopped image into a success.
    site.ResumeResponses();
    // results is filled on the job's thread and read here only after the join at the end of the
    // scope above.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].written, 0u);
    EXPECT_EQ(results[0].failed, 1u) << "the image in flight fails, the next one is not asked for";
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"images.csv"})) << "no image, and the index says why";
    EXPECT_TRUE(testing::ReadBytes(dir.File("images.csv")).ends_with("/qr/1.gif,下载已停止\r\n"));
    EXPECT_EQ(site.RequestTargetsStartingWith("/qr/").size(), 1u);
}

}  // namespace
}  // namespace tollenby
