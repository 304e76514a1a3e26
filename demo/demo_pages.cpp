// The demo site's HTML: the index, the search result pages and the detail pages.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/demo_content.h"
#include "demo/entry_shape.h"

namespace tollenby::demo {
namespace {

std::string Spaces(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}

// The detail layout, section by section. Indentation runs are part of the site's markup and the
// program's patterns rely on them.
void AppendDescription(std::string& html, std::uint32_t id) {
    // Writes the description span inline: the first line follows the opening tag directly (after
    // three spaces for ids DescriptionHasLeadingSpaces picks), and each further line starts on a
    // new line indented by 40.
    std::vector<std::string> lines = DescriptionLinesOf(id);
    html += Spaces(32) + "<ul class=\"base-info\">\n";
    html += Spaces(36) + "<li><span class=\"des_info_text2\" style=\"width:380px; margin-left:48px;\">";
    if (DescriptionHasLeadingSpaces(id)) html += "   ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) html += "\n" + Spaces(40);
        html += lines[i];
    }
    html += "</span></li>\n";
    html += Spaces(40) + "<li style=\"width:185px;\"><i class=\"wxqicon_1 weixinqunICON\">\n";
    html += Spaces(40) + "</i></li>\n";
    html += Spaces(32) + "</ul>\n";
}

// One linked field: the label opens the item, the link's query is appended after "nsid=0&amp;",
// and the value sits alone on its own line indented by 44, so a pattern must trim it.
void AppendLinkField(std::string& html, std::string_view label, std::string_view query,
                     std::string_view value) {
    html += Spaces(36) + "<li>" + std::string(label) + "\n";
    html += Spaces(40) + "<a href=\"/cse/search?nsid=0&amp;" + std::string(query) + "\">\n";
    html += Spaces(44) + std::string(value) + "\n";
    html += Spaces(40) + "</a>\n";
    html += Spaces(36) + "</li>\n";
}

void AppendFields(std::string& html, const DemoEntry& entry) {
    html += Spaces(32) + "<ul class=\"other-info\">\n";
    // The industry link carries t = id % 6 and the region link m = id % 8; for id 13 that gives
    // t=1 and m=5.
    AppendLinkField(html, "行业：", "t=" + std::to_string(entry.id % 6), entry.industry);
    html += Spaces(36) + "<li>时间：\n" + Spaces(44) + entry.time + "\n" + Spaces(36) + "</li>\n";
    if (HasRegionField(entry.id))
        AppendLinkField(html, "地区：", "m=" + std::to_string(entry.id % 8), entry.region);
    // The tags item always has two blank indented lines before its link, and the link's href is
    // empty.
    html += Spaces(36) + "<li>标签：\n" + Spaces(40) + "\n" + Spaces(40) + "\n" + Spaces(40) +
            "<a href=\"\">\n" + Spaces(44) + entry.tags + "\n" + Spaces(40) + "</a>\n" + Spaces(36) +
            "</li>\n";
    if (HasAccountBlock(entry.id)) {
        // An account id of "无" leaves the id line as 43 spaces and nothing else.
        std::string id = entry.accountId == "无" ? "" : entry.accountId;
        html += Spaces(36) + "<li><span class=\"des_info_text1\">微信号：\n" + Spaces(40) + "</span>\n" +
                Spaces(40) + "<span class=\"des_info_text2\" style=\"width:340px;color:#8ec31f;\">\n" +
                Spaces(43) + id + "\n" + Spaces(40) + "</span>\n" + Spaces(36) + "\n" + Spaces(32) +
                "</li>\n";
    }
    html += Spaces(32) + "</ul>\n";
}

void AppendQrBlock(std::string& html, std::uint32_t id, std::string_view baseUrl) {
    html += Spaces(32) + "<div class=\"qrcode\">\n";
    // Only ids HasQrComment picks get this commented-out span before the image. The report tool
    // below is always inside a comment.
    if (HasQrComment(id))
        html += Spaces(36) + "<!--<span class=\"expired\" style=\"display: none;\"></span>-->\n";
    html += Spaces(36) + "<img src=\"" + QrUrl(baseUrl, id) + "\" alt=\"二维码\" width=\"180\">\n";
    html += Spaces(36) + "<!--<div class=\"tool\">\n" + Spaces(40) + "<a href=\"#\">举报</a>\n" + Spaces(36) +
            "</div>-->\n";
    html += Spaces(32) + "</div>\n";
}

// lineEnd goes before every line after the doctype and once after <body>. The search page passes
// CRLF and the other pages pass "\n", so the two kinds of page end their lines differently.
std::string PageHead(std::string_view title, std::string_view lineEnd) {
    std::string head = "<!DOCTYPE html>";
    for (std::string_view line : {std::string_view("<html lang=\"zh-CN\">"), std::string_view("<head>"),
                                  std::string_view("<meta charset=\"utf-8\">")})
        head += std::string(lineEnd) + std::string(line);
    head += std::string(lineEnd) + "<title>" + std::string(title) + "</title>";
    head += std::string(lineEnd) + "<link rel=\"icon\" href=\"/static/logo.gif\">";
    head += std::string(lineEnd) + "</head>" + std::string(lineEnd) + "<body>" + std::string(lineEnd);
    return head;
}

}  // namespace

std::string SearchPageHtml(std::string_view keyword, std::string_view page, std::string_view baseUrl,
                           std::uint32_t sharedPool) {
    constexpr std::string_view crlf = "\r\n";
    // The empty keyword is shown as empty text and is not passed to DisplayKeyword.
    std::string shown = keyword.empty() ? std::string() : DisplayKeyword(keyword);
    std::string html = PageHead(shown + " - 演示目录搜索", crlf);
    html += "<div id=\"results\">\r\n";
    std::vector<DemoEntry> entries = EntriesOnPage(keyword, page, baseUrl, sharedPool);
    // The no-result notice appears whenever the page holds no hits. That includes a page number
    // out of range, a page that is not a number, and the empty keyword.
    if (entries.empty())
        html += "<p class=\"no-result\">没有找到与 <em>" + shown + "</em> 相关的结果。</p>\r\n";
    for (const DemoEntry& entry : entries) {
        html += "<div class=\"result c-container\">\r\n";
        html += "    <h3 class=\"c-title\">\r\n";
        html += "<a rpos=\"\" cpos=\"title\" href=\"" + entry.url + "\" target=\"_blank\">\r\n";
        html += entry.rawTitle + "\r\n";
        html += "        </a>\r\n";
        html += "    </h3>\r\n";
        html += "    <div class=\"c-abstract\">与 <em>" + shown + "</em> 有关的" +
                std::string(KindSource(entry.kind)) + "，编号 " + std::to_string(entry.id) + "。</div>\r\n";
        html += "    <div class=\"c-showurl\">";
        // The source span is left out when the hit has no source. The date span is always written,
        // from TimeOf(id).
        if (!entry.source.empty()) html += "<span>来自：" + entry.source + "</span> ";
        html += "<span class=\"c-date\">" + TimeOf(entry.id) + "</span></div>\r\n";
        html += "</div>\r\n";
    }
    html += "</div>\r\n<div class=\"pager\">\r\n";
    // The pager lists every page from 1 to PageCount, and its links carry only p, not the keyword.
    // For the empty keyword PageCount is 0, so the pager stays empty.
    for (int p = 1; p <= PageCount(keyword); ++p)
        html += "    <a href=\"/cse/search?p=" + std::to_string(p) + "\">" + std::to_string(p) + "</a>\r\n";
    html += "</div>\r\n</body>\r\n</html>\r\n";
    return html;
}

std::optional<std::string> DetailPageHtml(std::uint32_t id, std::string_view baseUrl) {
    // Id 0 is the only id refused here; DemoSite answers it with 404.
    if (id == 0) return std::nullopt;
    DemoEntry entry = DetailOf(id, baseUrl);
    std::string name = std::string(KindSource(entry.kind)) + " " + std::to_string(id);
    std::string html = PageHead(name + " - 演示目录", "\n");
    // A deleted entry shows the notice and then the fields of entry id + 1. Its id is put back
    // afterwards, so link queries and the region and account checks still follow the requested id.
    // For id 41 the page shows entry 42's industry text, with t=5 from 41 % 6.
    if (entry.deleted) {
        // The removed entry keeps its old layout below the notice; the notice decides.
        html += "<div class=\"notice\">该二维码已被发布者删除。<a href=\"/\">获得更多金币秘籍</a></div>\n";
        entry = DetailOf(id + 1, baseUrl);
        entry.id = id;
    }
    html += Spaces(28) + "<div class=\"des_info\">\n";
    html += Spaces(32) + "<h1>" + name + "</h1>\n";
    // The heading, description and QR block use the requested id, not the borrowed entry.
    AppendDescription(html, id);
    AppendFields(html, entry);
    AppendQrBlock(html, id, baseUrl);
    html += Spaces(28) + "</div>\n</body>\n</html>\n";
    return html;
}

std::string BlockedPageHtml(std::string_view baseUrl) {
    // Has the same head as the other pages, but none of an entry's fields. The image address uses
    // baseUrl, so it goes through the site's link base.
    std::string html = PageHead("访问受限 - 演示目录", "\n");
    html +=
        "<div class=\"notice\">访问过于频繁，请输入验证码后继续。</div>\n<img src=\"" + std::string(baseUrl) +
        "/static/logo.gif\">\n<form><input name=\"code\"><button>继续</button></form>\n</body>\n</html>\n";
    return html;
}

std::string IndexPageHtml() {
    std::string html = PageHead("Tollenby 演示目录", "\n");
    // The form sends q to /cse/search with p fixed at 1, nsid at 0, and the hidden s value as
    // written.
    html +=
        "<h1>Tollenby 演示目录</h1>\n"
        "<p>一个本地的演示目录站点，内容全部由程序生成。</p>\n"
        "<form action=\"/cse/search\"><input name=\"q\"><input type=\"hidden\" name=\"p\" value=\"1\">"
        "<input type=\"hidden\" name=\"s\" value=\"1626844590849882386\"><input type=\"hidden\" "
        "name=\"nsid\" "
        "value=\"0\"><button>搜索</button></form>\n</body>\n</html>\n";
    return html;
}

}  // namespace tollenby::demo
