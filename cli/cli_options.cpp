/*
 * Turns the argument list into CliOptions without any I/O. ParseCommandLine walks the arguments
 * once and looks each option up in kOptionRules. It fetches the option's value, either attached or
 * taken from the next argument. Apply then checks that value and writes the matching CliOptions
 * field, while every option key seen is recorded in a set. After the walk the default format is
 * filled in. Unless -h or -V was seen, CheckTogether then uses that set to choose at most one
 * store mode, reject options that mode does not take, and check the limits of -o -. The first
 * error found ends parsing as a UsageError.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <string_view>

#include "collect/search_phase.h"

namespace tollenby::cli {
namespace {

enum class Key {
    Keywords,
    Pages,
    Threads,
    Since,
    Output,
    Format,
    Images,
    Host,
    Retries,
    Rate,
    Proxy,
    CsvNoBom,
    CsvRaw,
    Quiet,
    Store,
    NoStore,
    Unique,
    NewOnly,
    Resume,
    ListRuns,
    ExportRun,
    DeleteRun,
    Help,
    Version
};

// Whether an option takes a value: never, always (attached or the next argument), or only attached
// with "=" (--resume, whose next argument would otherwise be taken for its value).
enum class Value { None, Required, AttachedOnly };

struct OptionRule {
    Key key;
    char shortName;  // 0 when none
    std::string_view longName;
    Value value;
};

// Every Key has exactly one entry here, and each entry has a long name, because Spelled names
// options only by their long form. Short names must stay distinct, since FindShort returns the
// first match.
constexpr OptionRule kOptionRules[] = {
    {Key::Keywords, 'k', "keywords", Value::Required},
    {Key::Pages, 'p', "pages", Value::Required},
    {Key::Threads, 't', "threads", Value::Required},
    {Key::Since, 's', "since", Value::Required},
    {Key::Output, 'o', "output", Value::Required},
    {Key::Format, 'f', "format", Value::Required},
    {Key::Images, 'i', "images", Value::Required},
    {Key::Host, 0, "host", Value::Required},
    {Key::Retries, 0, "retries", Value::Required},
    {Key::Rate, 0, "rate", Value::Required},
    {Key::Proxy, 0, "proxy", Value::Required},
    {Key::CsvNoBom, 0, "csv-no-bom", Value::None},
    {Key::CsvRaw, 0, "csv-raw", Value::None},
    {Key::Quiet, 'q', "quiet", Value::None},
    {Key::Store, 0, "store", Value::Required},
    {Key::NoStore, 0, "no-store", Value::None},
    {Key::Unique, 0, "unique", Value::None},
    {Key::NewOnly, 0, "new-only", Value::None},
    {Key::Resume, 0, "resume", Value::AttachedOnly},
    {Key::ListRuns, 0, "list-runs", Value::None},
    {Key::ExportRun, 0, "export-run", Value::Required},
    {Key::DeleteRun, 0, "delete-run", Value::Required},
    {Key::Help, 'h', "help", Value::None},
    {Key::Version, 'V', "version", Value::None},
};

const OptionRule* FindShort(char c) {
    for (const OptionRule& rule : kOptionRules)
        if (rule.shortName == c) return &rule;
    return nullptr;
}

const OptionRule* FindLong(std::string_view name) {
    for (const OptionRule& rule : kOptionRules)
        if (rule.longName == name) return &rule;
    return nullptr;
}

// Error messages always name the long form, so "-t 0" is reported as --threads.
std::string Spelled(const OptionRule& rule) {
    return "--" + std::string(rule.longName);
}

// A whole decimal number, nothing else.
std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A positive, finite decimal number of requests a second, such as 5 or 0.5.
std::optional<double> RequestRate(std::string_view text) {
    // from_chars also reads "inf", "nan" and exponents, so the isfinite and range checks matter.
    // For example, "1e2" passes as 100, while "inf", "0" and "2000" are rejected.
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || value <= 0 || value > kMaxRate) return std::nullopt;
    return value;
}

// A run's number in the store: a whole decimal number from 1 on.
std::optional<std::int64_t> RunNumber(std::string_view text) {
    // Zero and negative numbers are refused here, so a stored run number is at least 1.
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

std::string BadRunNumber(const std::string& name, const std::string& value) {
    return name + " 需要一个采集编号（正整数，见 --list-runs），而不是 \"" + value + "\"";
}

// Whether the page-count box would find a number at the start of the text.
bool HasLeadingInteger(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    return pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]));
}

// Refuses characters that would turn the value into a path, query, fragment or credentials. The
// part after ':' is not checked as a port.
bool ValidHost(std::string_view host) {
    if (host.empty()) return false;
    return std::none_of(host.begin(), host.end(), [](char c) {
        return c == '/' || c == '?' || c == '#' || c == '@' || std::isspace(static_cast<unsigned char>(c));
    });
}

bool ValidProxy(std::string_view url) {
    constexpr std::string_view kSchemes[] = {"http://",    "https://",  "socks4://",
                                             "socks4a://", "socks5://", "socks5h://"};
    for (std::string_view scheme : kSchemes) {
        if (url.size() > scheme.size() && url.substr(0, scheme.size()) == scheme) return true;
    }
    return false;
}

// Applies one option with its value; returns the error text, empty when it was fine.
std::string Apply(const OptionRule& rule, const std::string& value, ParsedCommandLine& parsed) {
    CliOptions& o = parsed.options;
    const std::string name = Spelled(rule);
    switch (rule.key) {
        case Key::Keywords:
            if (value.empty()) return name + " 需要一个文件名（- 表示标准输入）";
            o.keywordFiles.push_back(value);
            return {};
        case Key::Pages:
            if (!HasLeadingInteger(value)) return name + " 需要一个整数，而不是 \"" + value + "\"";
            o.pagesText = value;
            return {};
        case Key::Threads: {
            std::optional<int> n = WholeNumber(value);
            if (!n || *n < 1 || *n > kMaxThreads) {
                return name + " 需要 1 到 " + std::to_string(kMaxThreads) + " 之间的整数，而不是 \"" + value +
                       "\"";
            }
            o.threads = *n;
            return {};
        }
        case Key::Since:
            if (value == "day")
                o.since = TimeFilter::OneDay;
            else if (value == "week")
                o.since = TimeFilter::OneWeek;
            else if (value == "month")
                o.since = TimeFilter::OneMonth;
            else if (value == "all")
                o.since = TimeFilter::AllTime;
            else
                return name + " 只能是 day、week、month 或 all，而不是 \"" + value + "\"";
            return {};
        case Key::Output:
            if (value.empty()) return name + " 需要一个文件夹（- 表示标准输出）";
            o.output = value;
            return {};
        case Key::Format: {
            std::optional<ExportFormat> format = ExportFormatNamed(value);
            if (!format) return name + " 只能是 xls、xlsx、csv 或 jsonl，而不是 \"" + value + "\"";
            // A repeated format is ignored, so "-f csv -f xls -f csv" gives csv then xls, kept in
            // the order first given.
            if (std::find(o.formats.begin(), o.formats.end(), *format) == o.formats.end())
                o.formats.push_back(*format);
            return {};
        }
        case Key::Images:
            // The 7 skipped below is the length of "region=". "region=" alone therefore chooses
            // rows whose region is empty.
            if (value == "all")
                o.images = ImageChoice{ExportOption::AllQrCodes, {}};
            else if (value == "group")
                o.images = ImageChoice{ExportOption::GroupQrCodes, {}};
            else if (value == "personal")
                o.images = ImageChoice{ExportOption::PersonalQrCodes, {}};
            else if (value.rfind("region=", 0) == 0)
                o.images = ImageChoice{ExportOption::ByRegion, value.substr(7)};
            else
                return name + " 只能是 all、group、personal 或 region=地区，而不是 \"" + value + "\"";
            return {};
        case Key::Host:
            if (!ValidHost(value)) return name + " 需要 主机[:端口]，而不是 \"" + value + "\"";
            o.host = value;
            return {};
        case Key::Retries: {
            std::optional<int> n = WholeNumber(value);
            if (!n || *n < 0 || *n > kMaxRetries) {
                return name + " 需要 0 到 " + std::to_string(kMaxRetries) + " 之间的整数，而不是 \"" + value +
                       "\"";
            }
            o.retries = *n;
            return {};
        }
        case Key::Rate: {
            std::optional<double> rate = RequestRate(value);
            if (!rate) {
                return name + " 需要每秒请求数，大于 0、不超过 " + std::to_string(kMaxRate) +
                       " 的数，而不是 \"" + value + "\"";
            }
            o.rate = *rate;
            return {};
        }
        case Key::Proxy:
            if (!ValidProxy(value)) {
                return name + " 需要 http://、https://、socks5h:// 等开头的代理地址，而不是 \"" + value +
                       "\"";
            }
            o.proxy = value;
            return {};
        case Key::CsvNoBom:
            o.csvByteOrderMark = false;
            return {};
        case Key::CsvRaw:
            o.csvRaw = true;
            return {};
        case Key::Quiet:
            o.quiet = true;
            return {};
        case Key::Store:
            if (value.empty()) return name + " 需要一个文件名";
            o.storePath = value;
            return {};
        case Key::NoStore:
            o.noStore = true;
            return {};
        case Key::Unique:
            o.unique = true;
            return {};
        case Key::NewOnly:
            o.newOnly = true;
            return {};
        // An empty value means a bare --resume, for the latest resumable run. The empty
        // "--resume=" never gets here, because ParseCommandLine refuses it first.
        case Key::Resume:
            o.resume = true;
            if (value.empty()) return {};
            o.resumeRun = RunNumber(value);
            return o.resumeRun ? std::string() : BadRunNumber(name, value);
        // Both options share historyRun. Giving both is refused later by ModeOf, so the field
        // never holds two meanings.
        case Key::ExportRun:
        case Key::DeleteRun: {
            std::optional<std::int64_t> run = RunNumber(value);
            if (!run) return BadRunNumber(name, value);
            o.historyRun = *run;
            return {};
        }
        // Has no field of its own; its presence in `given` is what selects the list mode.
        case Key::ListRuns:
            return {};
        // Help wins over Version in either order: Help always overwrites, and Version only sets
        // the action when Help has not already been set.
        case Key::Help:
            parsed.action = ParsedCommandLine::Action::Help;
            return {};
        case Key::Version:
            if (parsed.action != ParsedCommandLine::Action::Help)
                parsed.action = ParsedCommandLine::Action::Version;
            return {};
    }
    return {};
}

// Every Key appears in kOptionRules, so the loop always finds its rule.
const OptionRule& RuleOf(Key key) {
    for (const OptionRule& rule : kOptionRules)
        if (rule.key == key) return rule;
    return kOptionRules[0];
}

// The options that choose what the command does besides collecting; at most one may be given.
constexpr Key kModeKeys[] = {Key::Resume, Key::ListRuns, Key::ExportRun, Key::DeleteRun};

// The options each mode takes besides itself (and -h, -V); none means it takes what a run takes but
// the keywords and the collection settings, which the stored run brings.
struct ModeRule {
    // The option that selects this mode.
    Key mode;
    // What ParsedCommandLine::action becomes when this mode is chosen.
    ParsedCommandLine::Action action;
    // Options accepted alongside the mode. Anything else in `given` makes CheckTogether fail.
    std::vector<Key> takes;
};

// Returns null with `error` set when two modes are given, and null with `error` left empty when
// none is.
const ModeRule* ModeOf(const std::set<Key>& given, std::string& error) {
    static const ModeRule kModes[] = {
        {Key::Resume,
         ParsedCommandLine::Action::Run,
         {Key::Output, Key::Format, Key::Images, Key::Proxy, Key::Rate, Key::CsvNoBom, Key::CsvRaw,
          Key::Quiet, Key::Store, Key::Unique, Key::NewOnly}},
        {Key::ListRuns, ParsedCommandLine::Action::ListRuns, {Key::Quiet, Key::Store}},
        {Key::ExportRun,
         ParsedCommandLine::Action::ExportRun,
         {Key::Output, Key::Format, Key::CsvNoBom, Key::CsvRaw, Key::Quiet, Key::Store, Key::Unique}},
        {Key::DeleteRun, ParsedCommandLine::Action::DeleteRun, {Key::Quiet, Key::Store}},
    };
    const ModeRule* chosen = nullptr;
    for (const ModeRule& mode : kModes) {
        if (!given.count(mode.mode)) continue;
        if (chosen) {
            error = Spelled(RuleOf(chosen->mode)) + " 和 " + Spelled(RuleOf(mode.mode)) + " 只能选一个";
            return nullptr;
        }
        chosen = &mode;
    }
    return chosen;
}

// The checks that look at the options together; `given` holds every option that was given.
std::string CheckTogether(ParsedCommandLine& parsed, const std::set<Key>& given) {
    const CliOptions& o = parsed.options;
    std::string error;
    const ModeRule* mode = ModeOf(given, error);
    if (!error.empty()) return error;
    if (given.count(Key::NoStore)) {
        for (Key needing :
             {Key::Store, Key::NewOnly, Key::Resume, Key::ListRuns, Key::ExportRun, Key::DeleteRun}) {
            if (given.count(needing))
                return Spelled(RuleOf(needing)) + " 需要记录库，不能与 --no-store 一起使用";
        }
    }
    if (mode) {
        const std::string name = Spelled(RuleOf(mode->mode));
        // Counts only keyword arguments. A -k file is caught by the loop below instead, since
        // Keywords is in no mode's list.
        if (!o.keywords.empty())
            return name + " 不带关键词" + (mode->mode == Key::Resume ? "：沿用所继续的采集的关键词" : "");
        // `given` is a std::set ordered by Key, so the option named in the error is the first
        // disallowed one in enum order, not the first one typed.
        for (Key key : given) {
            const bool allowed = key == mode->mode || key == Key::Help || key == Key::Version ||
                                 std::find(mode->takes.begin(), mode->takes.end(), key) != mode->takes.end();
            if (!allowed) return name + " 不能与 " + Spelled(RuleOf(key)) + " 一起使用";
        }
        parsed.action = mode->action;
    }
    // Applies to a plain run, --resume and --export-run alike. The list and delete modes reach
    // this line only with output left at ".", because they refuse -o.
    if (!o.ToStandardOutput()) return {};
    // The xls default is added before these checks, so "-o -" without -f fails here, and "-o - -f
    // xlsx" fails too.
    if (o.formats.size() != 1 ||
        (o.formats[0] != ExportFormat::Csv && o.formats[0] != ExportFormat::JsonLines)) {
        return "-o - 只能与一个文本格式一起使用：-f csv 或 -f jsonl";
    }
    if (o.images) return "-o - 写到标准输出，不能同时下载二维码图片（--images 需要一个文件夹）";
    return {};
}

ParsedCommandLine UsageError(std::string error) {
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::UsageError;
    parsed.error = std::move(error);
    return parsed;
}

}  // namespace

// Parsing stops at the first error, and that error becomes a UsageError.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    std::set<Key> given;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Keywords: everything after "--", a lone "-", and anything that does not start with "-".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            parsed.options.keywords.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // An option's value: attached to it, or else the next argument.
        auto valueAfter = [&](std::optional<std::string> attached) -> std::optional<std::string> {
            if (attached) return attached;
            if (i + 1 < arguments.size()) return arguments[++i];
            return std::nullopt;
        };
        if (argument[1] == '-') {
            std::string_view body = std::string_view(argument).substr(2);
            std::size_t equals = body.find('=');
            // Without '=', `equals` is npos and the whole body is the name; "--pages=3" gives the
            // name "pages" and the value "3".
            const std::string_view name = body.substr(0, equals);
            const OptionRule* rule = FindLong(name);
            if (!rule) {
                return UsageError("不认识的选项 \"--" + std::string(name) +
                                  "\"（以 - 开头的关键词请写在 -- 之后）");
            }
            std::optional<std::string> attached;
            if (equals != std::string_view::npos) attached = std::string(body.substr(equals + 1));
            std::optional<std::string> value;
            if (rule->value == Value::None && attached) return UsageError(Spelled(*rule) + " 不带参数");
            // "--resume=" with nothing after it is refused, so an empty value in Apply can only
            // come from a bare --resume.
            if (rule->value == Value::AttachedOnly && attached && attached->empty())
                return UsageError(BadRunNumber(Spelled(*rule) + "=", ""));
            if (rule->value == Value::Required) {
                value = valueAfter(attached);
                if (!value) return UsageError(Spelled(*rule) + " 缺少参数");
            }
            // A bare --resume takes no value and leaves the next argument alone. "--resume 7"
            // therefore makes 7 a keyword, which CheckTogether then refuses.
            if (rule->value == Value::AttachedOnly) value = attached;
            given.insert(rule->key);
            if (std::string error = Apply(*rule, value.value_or(""), parsed); !error.empty())
                return UsageError(error);
            continue;
        }
        // A cluster of short options: "-q", "-qV", "-p3", "-p 3".
        for (std::size_t pos = 1; pos < argument.size(); ++pos) {
            const OptionRule* rule = FindShort(argument[pos]);
            if (!rule) {
                return UsageError("不认识的选项 \"-" + std::string(1, argument[pos]) +
                                  "\"（以 - 开头的关键词请写在 -- 之后）");
            }
            given.insert(rule->key);
            if (rule->value == Value::None) {
                if (std::string error = Apply(*rule, {}, parsed); !error.empty()) return UsageError(error);
                continue;
            }
            std::optional<std::string> attached;
            if (pos + 1 < argument.size()) attached = argument.substr(pos + 1);
            std::optional<std::string> value = valueAfter(attached);
            if (!value) return UsageError("-" + std::string(1, rule->shortName) + " 缺少参数");
            if (std::string error = Apply(*rule, *value, parsed); !error.empty()) return UsageError(error);
            break;
        }
    }
    // The default is added after every -f has been read, so it appears only when none was given.
    if (parsed.options.formats.empty()) parsed.options.formats.push_back(ExportFormat::Xls);
    // After -h or -V the combined checks are skipped, so "-h --no-store --resume" still prints
    // help.
    if (parsed.action == ParsedCommandLine::Action::Run) {
        if (std::string error = CheckTogether(parsed, given); !error.empty()) return UsageError(error);
    }
    return parsed;
}

}  // namespace tollenby::cli
