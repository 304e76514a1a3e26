// Reading a detail page from its bytes: what the site put on each page, and what damaged pages give.
#include "collect/detail_page_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "collect/collect_texts.h"
#include "demo/demo_content.h"
#include "text/encoding.h"

namespace tollenby {
namespace {

constexpr std::string_view kBase = "http://127.0.0.1:8737";

void ExpectSameFields(const DetailFields& got, const DetailFields& want, const std::string& what) {
    EXPECT_EQ(got.deleted, want.deleted) << what;
    EXPECT_EQ(got.description, want.description) << what;
    EXPECT_EQ(got.industry, want.industry) << what;
    EXPECT_EQ(got.time, want.time) << what;
    EXPECT_EQ(got.region, want.region) << what;
    EXPECT_EQ(got.tags, want.tags) << what;
    EXPECT_EQ(got.accountId, want.accountId) << what;
    EXPECT_EQ(got.qrImage, want.qrImage) << what;
}

// The fields the demo site's entry promises, in the form the reader gives them (GBK).
DetailFields FieldsOf(const demo::DemoEntry& entry) {
    DetailFields fields;
    fields.deleted = entry.deleted;
    fields.description = Utf8ToLocal(entry.description);
    fields.industry = Utf8ToLocal(entry.industry);
    fields.time = Utf8ToLocal(entry.time);
    fields.region = Utf8ToLocal(entry.region);
    fields.tags = Utf8ToLocal(entry.tags);
    fields.accountId = Utf8ToLocal(entry.accountId);
    fields.qrImage = Utf8ToLocal(entry.qrImage);
    return fields;
}

DetailFields NothingFound() {
    DetailFields fields;
    fields.accountId = Text(kNoAccountIdText);
    return fields;
}

// Inserts `piece` before the first `marker` of the page (the page must hold it).
std::string InsertBefore(std::string page, std::string_view marker, std::string_view piece) {
    std::size_t at = page.find(marker);
    EXPECT_NE(at, std::string::npos) << marker;
    if (at != std::string::npos) page.insert(at, piece);
    return page;
}

TEST(ReadDetailBody, ReadsWhatTheSitePutOnEachPage) {
    DetailMatchers matchers;
    int pages = 0;
    int deleted = 0;
    for (std::uint32_t id = 1; id <= 80; ++id) {
        std::optional<std::string> page = demo::DetailPageHtml(id, kBase);
        if (!page) continue;
        ++pages;
        const demo::DemoEntry entry = demo::DetailOf(id, kBase);
        deleted += entry.deleted;
        ExpectSameFields(ReadDetailBody(*page, matchers), FieldsOf(entry), "id " + std::to_string(id));
        // The worker's way: the same fields, and the fetched bytes are gone once the page is converted.
        std::string fetched = *page;
        ExpectSameFields(ReadAndReleaseDetailBody(fetched, matchers), FieldsOf(entry),
                         "released " + std::to_string(id));
        EXPECT_TRUE(fetched.empty() && fetched.capacity() < page->size()) << id;
    }
    EXPECT_GT(pages, 40);
    EXPECT_GT(deleted, 0);
    EXPECT_LT(deleted, pages);
}

// Pages the site never sends but a network may: characters GBK cannot hold, broken UTF-8, a zero byte,
// and the euro sign, which GBK holds as the single byte 0x80 that the GBK text routines read as the
// start of a two-byte character.
TEST(ReadDetailBody, ReadsDamagedPagesAsTheGbkTextRoutinesSeeThem) {
    std::optional<std::string> page;
    for (std::uint32_t id = 1; id <= 80 && !page; ++id) {
        const demo::DemoEntry entry = demo::DetailOf(id, kBase);
        if (!entry.deleted && !entry.qrImage.empty()) page = demo::DetailPageHtml(id, kBase);
    }
    ASSERT_TRUE(page);
    DetailMatchers matchers;
    const DetailFields plain = ReadDetailBody(*page, matchers);
    ASSERT_FALSE(plain.qrImage.empty());
    ASSERT_FALSE(plain.description.empty());
    DetailFields gone;
    gone.deleted = true;
    for (Text* field : {&gone.description, &gone.industry, &gone.time, &gone.region, &gone.tags,
                        &gone.accountId, &gone.qrImage})
        *field = Text(kDeletedMarker);

    DetailFields noQrImage = plain;
    noQrImage.qrImage.clear();

    const std::string goneSign =
        "\xE8\x8E\xB7\xE5\xBE\x97\xE6\x9B\xB4\xE5\xA4\x9A\xE9\x87\x91\xE5\xB8\x81"
        "\xE7\xA7\x98\xE7\xB1\x8D";  // 获得更多金币秘籍
    struct Case {
        std::string what;
        std::string body;
        DetailFields want;
    };
    const Case cases[] = {
        {"empty", "", NothingFound()},
        {"no fields", "<html><body>\xE4\xB8\xAD</body></html>", NothingFound()},
        {"emoji and broken UTF-8 before the QR image",
         InsertBefore(*page, "<img src=\"", "\xF0\x9F\x98\x80\xE4\xB8\xC3("), plain},
        {"euro sign just before the QR image", InsertBefore(*page, "<img src=\"", "\xE2\x82\xAC"), plain},
        {"euro sign just before the QR markers",
         InsertBefore(*page, "<!--<span class=\"expired\"", "\xE2\x82\xAC"), plain},
        // The GBK cut ends its search for a marker at a zero byte.
        {"zero byte in the middle", InsertBefore(*page, "<!--<span class=\"expired\"", std::string(1, '\0')),
         noQrImage},
        // 0x80 and the sign's first byte read as one two-byte character, so the sign is not there; the
        // same for U+F8F5, which GBK holds as the single byte 0xFF.
        {"gone sign after a euro sign", "<p>\xE2\x82\xAC" + goneSign + "</p>" + *page, plain},
        {"gone sign after U+F8F5", "<p>\xEF\xA3\xB5" + goneSign + "</p>", NothingFound()},
        {"gone sign alone", "<p>" + goneSign + "</p>", gone},
    };
    for (const Case& c : cases) {
        const DetailFields got = ReadDetailBody(c.body, matchers);
        ExpectSameFields(got, c.want, c.what);
        // The address is cut exactly where the GBK text routines cut it.
        if (!got.deleted) {
            EXPECT_EQ(got.qrImage, QrImageAddress(Utf8ToLocal(c.body))) << c.what;
        }
    }
}

// A site that blocks us answers 200 with a page of its own; only a page with a field, a QR image address
// or the deleted marker is the entry's. A field that matched with an empty capture still counts.
TEST(ReadDetailBody, RecognisesOnlyThePagesTheSiteServesForAnEntry) {
    const std::string goneSign = "获得更多金币秘籍";
    const std::string qrBlock =
        "<!--<span class=\"expired\" style=\"display: none;\"></span>-->\n"
        "<img src=\"http://127.0.0.1:8737/qr/7.gif\">\n<!--<div class=\"tool\">";
    const std::string emptyTime =
        "<li>时间：\n" + std::string(44, ' ') + "\n" + std::string(36, ' ') + "</li>\n";
    std::optional<std::string> full = demo::DetailPageHtml(1, kBase);
    ASSERT_TRUE(full);
    struct Case {
        std::string what;
        std::string page;
        bool recognised;
    };
    const Case cases[] = {
        {"the site's page", *full, true},
        {"a deleted entry", "<p>" + goneSign + "</p>", true},
        {"the QR block alone", qrBlock, true},
        {"one field with an empty capture", emptyTime, true},
        {"an empty body", "", false},
        {"a captcha", "<html><body><form>请输入验证码<img src=\"/captcha.png\"></form></body></html>", false},
        {"too many requests", "<html><body><h1>访问过于频繁，请稍后再试</h1></body></html>", false},
        {"the QR markers with no image in between",
         "<!--<span class=\"expired\" style=\"display: none;\"></span>--><!--<div class=\"tool\">", false},
    };
    DetailMatchers matchers;
    for (const Case& c : cases) {
        const DetailFields fields = ReadDetailBody(c.page, matchers);
        EXPECT_TRUE(fields.complete) << c.what;
        EXPECT_EQ(PageRecognised(fields), c.recognised) << c.what;
    }
}

// Each field is the first match of its pattern, so the search ends there: a page whose later part
// would keep a pattern backtracking past the time budget (here a second description that never
// closes) is still read whole.
TEST(ReadDetailBody, StopsEachSearchAtItsFirstMatch) {
    std::optional<std::string> page;
    for (std::uint32_t id = 1; id <= 80 && !page; ++id) {
        const demo::DemoEntry entry = demo::DetailOf(id, kBase);
        if (!entry.deleted && !entry.description.empty()) page = demo::DetailPageHtml(id, kBase);
    }
    ASSERT_TRUE(page);
    DetailMatchers matchers;
    const DetailFields plain = ReadDetailBody(*page, matchers);
    ASSERT_TRUE(plain.complete);
    ASSERT_FALSE(plain.description.empty());

    std::string unclosed = "<span class=\"des_info_text2\" style=\"width:380px; margin-left:48px;\">";
    while (unclosed.size() < 60 * 1024)
        unclosed += "<li><a href=\"/c/1\">\xE6\xB7\xB1\xE5\x9C\xB3 text</a></li>\n";
    const DetailFields got = ReadDetailBody(*page + unclosed, matchers);
    EXPECT_TRUE(got.complete);
    ExpectSameFields(got, plain, "a second description that never closes");
}

}  // namespace
}  // namespace tollenby
