/*
 * Holds the fixed text that the command prints for -h and -V. HelpText returns one raw string
 * literal, so its line breaks, quotes and indentation appear exactly as written, and it ends with
 * a newline. VersionText joins the program name and TOLLENBY_VERSION into one literal at compile
 * time.
 */
#include "cli/cli_help.h"

namespace tollenby::cli {

// The option list, defaults and ranges here are plain text, not built from kOptionRules or the
// constants in cli_options.h. For example, the 1 to 64 threads, the default of 5 threads and the
// default of 2 retries repeat kMaxThreads, kDefaultThreads and kDefaultRetries by hand. Adding an
// option or changing a limit therefore means editing this text as well. The exit codes and store
// paths described here are likewise only words; this function just returns them.
std::string HelpText() {
    return R"(用法：tollenby-cli [选项]... [关键词]...
按关键词采集目录网站的搜索结果和详细信息，导出为表格文件，可选下载二维码图片。

关键词：
  关键词                     命令行参数，每个参数一个关键词（空参数是一个空关键词）
  -k, --keywords FILE        从文件读取关键词，每行一个（UTF-8、带 BOM 的 UTF-16 或 GBK）；
                             - 表示标准输入。参数在前，文件在后
  --                         之后的参数都是关键词，即使以 - 开头

采集：
  -p, --pages N              每个关键词采集的页数，默认 1（0 或更小：不采集）
  -t, --threads N            同时采集详细信息的线程数，1 到 64，默认 5
  -s, --since day|week|month|all
                             二维码发布时间：一天、一周、一月内或全部，默认 all
  --host HOST[:PORT]         搜索主机，默认取环境变量 TOLLENBY_SEARCH_HOST，否则用内置主机
  --retries N                暂时性失败的重试次数，默认 2；0 表示只试一次
  --rate N                   每秒最多向站点发出 N 个请求（可为小数，如 0.5），默认不限；
                             站点回答 429 或 503 时采集还会自行减速
  --proxy URL                所有请求都经过这个代理（http://、https://、socks5h://，
                             可在地址中带用户名和密码）。不给时按 curl 的惯例读取环境变量
                             http_proxy、https_proxy、all_proxy 和 no_proxy

导出：
  -o, --output DIR           文件保存到这个文件夹，默认当前文件夹；
                             -o - 把唯一选定的文本格式（csv 或 jsonl）写到标准输出
  -f, --format xls|xlsx|csv|jsonl
                             导出格式，可多次给出，默认 xls。文件名为 data.xls、
                             data.xlsx、data.csv、data.jsonl
  --csv-no-bom               data.csv 不带 UTF-8 字节顺序标记
  --csv-raw                  data.csv 和 images.csv 中以 = + - @、制表符或回车开头的字段保持原样
                             （默认在前面加一个 '，使电子表格程序不把它当作公式）
  --unique                   导出时每个详细页地址只保留第一次列出的一行，ID 重新从 1 编号
  -i, --images all|group|personal|region=地区
                             采集后下载二维码图片到输出文件夹（1.gif、2.gif ...）：
                             全部、微信群、个人，或地区等于给定文字的行（region= 为空时取地区为空的行）
  一次采集没有列出任何结果时不写导出文件，已有的文件保持原样。输出文件夹在发出第一个请求前
  先试写一个文件：无法写入时立即以退出码 3 结束。-o - -f jsonl 在每一行和它之前的行都采集完后
  立即写出这一行。

记录库（每次采集的请求、结果和搜索页都随采集保存在这里）：
  --store FILE               使用这个记录库文件。默认取环境变量 TOLLENBY_STORE，否则为
                             $XDG_DATA_HOME/tollenby/tollenby.sqlite，再否则为
                             ~/.local/share/tollenby/tollenby.sqlite
  --no-store                 不使用记录库：这次采集不保存，也不能继续
  --new-only                 跳过以前已完成的采集成功读过详细页的结果，也不再请求它们的详细页
  --resume                   继续最近一次停止或中断的采集：沿用它的关键词和采集设置，已读过的
                             搜索页和详细页不再请求；导出选项（-o、-f、-i、--unique ...）取自
                             这次的命令行
  --resume=ID                继续编号为 ID 的采集
  --list-runs                列出记录库中的采集，最新的在前，每次一行，以制表符分隔：
                             编号、开始时间（本地时间）、状态（running 进行中、finished 完成、
                             stopped 停止、interrupted 中断）、列出条数、完成条数、失败条数、
                             失败的搜索页数、关键词个数、前几个关键词（以“、”连接，更多时加“…”）
  --export-run ID            不采集，把编号为 ID 的采集按 -f 选定的格式从记录库导出到 -o；
                             未采集到的行状态为“未采集”
  --delete-run ID            从记录库删除编号为 ID 的采集
  采集中记录库出错（无法打开、损坏、被锁住太久、磁盘已满）时，采集照常进行，标准错误上说明一次原因。
  记录库文件从不会被删除或覆盖。

其他：
  -q, --quiet                不显示进度
  -h, --help                 显示本帮助
  -V, --version              显示版本

进度写到标准错误：在终端上是一行不断刷新的进度，否则每行一条状态文字。

退出码：
  0    全部读取并写入成功（包括没有列出任何结果、因而不写导出文件的采集）
  1    采集完成，但有搜索页、详细页或图片失败（数目见最后几行）
  2    用法错误；或者没有可以继续、导出或删除的采集（或它正在另一个进程中进行）
  3    导出文件无法写入，或输出文件夹无法写入文件（原因见标准错误；已有的文件保持原样）
  4    --resume、--list-runs、--export-run 或 --delete-run 需要的记录库无法读取
  130  被 Ctrl-C（SIGINT）中断；129 被 SIGHUP 中断；143 被 SIGTERM 中断。
       第一次信号停止发出新请求，已开始的行最多再等 4 秒，之后仍未完成的请求被中止、这些行
       标为“未采集”；然后写出导出文件，采集在记录库中标为停止，可用 --resume 继续。
       第二次信号立即退出：记录库最多再用 1 秒写入已排队的结果，不再写导出文件

示例：
  tollenby-cli -p 3 -f xlsx -f csv -o ~/lists 美食 旅游
  tollenby-cli -k keywords.txt -o - -f jsonl | jq .title
  tollenby-cli --resume -f xlsx -o ~/lists
  tollenby-cli --list-runs
  tollenby-cli --export-run 7 --unique -f csv -o ~/lists
)";
}

// TOLLENBY_VERSION must expand to a string literal, because adjacent literals are joined into one
// by the compiler; a bare number or an undefined name fails to build. The result ends in a
// newline, like HelpText.
std::string VersionText() {
    return "tollenby-cli " TOLLENBY_VERSION "\n";
}

}  // namespace tollenby::cli
