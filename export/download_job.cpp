#include "export/download_job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "collect/work_pool.h"
#include "export/atomic_file.h"
#include "export/download_texts.h"
#include "export/errno_text.h"
#include "export/image_bytes.h"
#include "export/image_index.h"
#include "text/encoding.h"
#include "web/fetch_reason.h"
#include "web/fetch_retry.h"

namespace tollenby {

namespace {

constexpr const char* kImageWrittenResult = "成功";
// A 2xx answer whose bytes are no image (a page the site serves instead).
constexpr const char* kNotAnImageReason = "不是图片";

Text NumberedText(std::string_view before, std::size_t number, std::string_view after) {
    Text text(before);
    text += std::to_string(number);
    text += after;
    return text;
}

}  // namespace

bool ImageArrived(const FetchedImage& image) {
    return image.status >= 200 && image.status < 300 && LooksLikeAnImage(image.body);
}

FetchedImage FetchImage(const Text& address, std::stop_token stop, const RetryPolicy& policy) {
    FetchOutcome outcome = FetchPageRetrying(address, policy, stop, kImageLimits);
    return {std::move(outcome.body), outcome.status, outcome.transfer};
}

std::string ImageFailureReason(const FetchedImage& image) {
    if (image.transfer == TransferFailure::Cancelled) return "下载已停止";
    std::string reason = FetchFailureReason(image.transfer, image.status, image.body.empty(), "图片");
    if (!reason.empty()) return reason;
    return image.body.empty() ? "回应为空" : kNotAnImageReason;
}

std::string FolderProblem(const std::string& folder) {
    if (folder.empty()) return "没有选择保存路径";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return "无法打开文件夹 " + folder + "：" + ErrnoText(errno);
    if (!S_ISDIR(info.st_mode)) return folder + " 不是文件夹";
    // Permission bits do not tell for every user (root) or file system (read-only mounts): try.
    // The probe is the same temporary file every image write starts with; it is removed again.
    AtomicFile probe(ImagePath(folder, 0));
    if (WriteResult opened = probe.Open(); !opened) return opened.reason;
    return {};
}

WriteResult WriteImageFile(const std::string& path, std::string_view bytes) {
    return WriteFileAtomically(path, bytes, /*syncFolder=*/false);
}

void RemoveImageFile(const std::string& path) {
    // unlink() leaves a folder of that name alone.
    ::unlink(path.c_str());
}

std::string ImagePath(std::string_view folder, std::size_t number) {
    std::string path(folder);
    path += std::filesystem::path::preferred_separator;
    path += std::to_string(number);
    path += ".gif";
    return path;
}

Text DownloadingLabel(std::size_t number) {
    return NumberedText(kDownloadingBefore, number, kDownloadingAfter);
}

Text DownloadDoneLabel(const DownloadCounts& counts) {
    if (!counts.folderFailure.empty()) return Text(kDownloadFailedLabel) + Utf8ToLocal(counts.folderFailure);
    Text label = NumberedText(kDownloadDoneBefore, counts.written, kCountUnit);
    if (counts.failed > 0) {
        label += NumberedText(kDownloadFailedBefore, counts.failed, kCountUnit);
        if (!counts.commonFailure.empty()) label += Utf8ToLocal("（" + counts.commonFailure + "）");
    }
    if (!counts.indexFailure.empty()) label += Utf8ToLocal("，images.csv未能写入：" + counts.indexFailure);
    if (!counts.syncFailure.empty()) label += Utf8ToLocal("，" + counts.syncFailure);
    return label;
}

namespace {

// One image: fetched, judged and written, or its number cleared. Gives "成功" or why it failed.
std::string DownloadOne(const Text& address, const std::string& path, const DownloadJobIo& io,
                        std::stop_token stop, bool& writeFailed) {
    FetchedImage image = io.fetch ? io.fetch(address, stop) : FetchImage(address, stop, io.retry);
    if (stop.stop_requested()) {
        io.remove(path);
        return "下载已停止";
    }
    if (!ImageArrived(image)) {
        io.remove(path);
        return ImageFailureReason(image);
    }
    WriteResult written = io.write(path, image.body);
    if (written.ok) return kImageWrittenResult;
    // The folder may have gone or turned read-only since it was last looked at.
    writeFailed = true;
    return "无法写入文件：" + written.reason;
}

// What the job's threads share. Every member but `stop` is guarded by `lock`.
struct DownloadRun {
    const TextArray& addresses;
    const DownloadJobIo& io;
    const DownloadJobView& view;
    std::stop_source stop{};  // the caller's stop, or a folder problem: every thread ends its image
    std::mutex lock{};
    std::size_t finished = 0;  // images done, whatever their result
    DownloadCounts counts{};
    std::vector<std::string> results{};  // by position; empty while not finished
};

void FinishImage(DownloadRun& run, std::size_t position, std::string result, bool writeFailed) {
    const std::string& folder = run.io.folder;
    std::lock_guard guard(run.lock);
    const bool written = result == kImageWrittenResult;
    if (written)
        ++run.counts.written;
    else
        ++run.counts.failed;
    if (writeFailed && run.io.folderProblem && run.counts.folderFailure.empty()) {
        std::string problem = run.io.folderProblem(folder);
        if (!problem.empty()) {
            run.counts.folderFailure = std::move(problem);
            run.stop.request_stop();  // every other thread's fetch ends at once
        } else {
            run.io.remove(ImagePath(folder, position + 1));
        }
    }
    run.results[position] = std::move(result);
    ++run.finished;
    if (run.view.imageStarting && run.finished < run.addresses.size() && !run.stop.stop_requested())
        run.view.imageStarting(run.finished + 1);
}

void DownloadImage(DownloadRun& run, std::size_t position) {
    const std::string path = ImagePath(run.io.folder, position + 1);
    bool writeFailed = false;
    std::string result;
    try {
        result = DownloadOne(run.addresses[position], path, run.io, run.stop.get_token(), writeFailed);
    } catch (const std::exception&) {
        result = "内存不足";  // one image too large: it fails, the next one may fit
    }
    FinishImage(run, position, std::move(result), writeFailed);
}

// The job's images as work for a pool of its own, as a collection run's pages are: the next image to
// the next free thread, each thread keeping its connection, none once the job is stopping.
class DownloadSource : public WorkSource {
  public:
    explicit DownloadSource(DownloadRun& run) : run_(run) {}

    std::optional<WorkItem> NextLocked(const PoolView&, PoolClock::time_point&) override {
        if (ClosedLocked()) return std::nullopt;
        return [this, position = next_++](WorkerKit&) { DownloadImage(run_, position); };
    }
    bool ClosedLocked() const override {
        return run_.stop.stop_requested() || next_ >= run_.addresses.size();
    }

  private:
    DownloadRun& run_;
    std::size_t next_ = 0;  // the next list position to take; guarded by the pool's lock
};

// The reason most failed images share (of equals, the one that reached that count first, in list
// order); empty when none failed.
std::string CommonFailure(const std::vector<std::string>& results) {
    std::map<std::string, std::size_t> counts;
    std::string common;
    std::size_t most = 0;
    for (const std::string& result : results) {
        if (result.empty() || result == kImageWrittenResult) continue;
        if (std::size_t seen = ++counts[result]; seen > most) {
            most = seen;
            common = result;
        }
    }
    return common;
}

// images.csv beside the images, through the same whole-or-nothing writer.
void WriteIndex(DownloadRun& run) {
    if (run.finished == 0 || !run.counts.folderFailure.empty()) return;
    std::vector<ImageIndexLine> lines;
    for (std::size_t i = 0; i < run.results.size(); ++i) {
        if (run.results[i].empty()) continue;
        lines.push_back(
            {i + 1, i < run.io.rows.size() ? &run.io.rows[i] : nullptr, run.addresses[i], run.results[i]});
    }
    std::string path = run.io.folder;
    path += std::filesystem::path::preferred_separator;
    path += kImageIndexFileName;
    WriteResult written = run.io.write(path, ImageIndexCsv(lines, run.io.guardIndexFormulas));
    if (!written.ok) run.counts.indexFailure = written.reason.empty() ? "未知原因" : written.reason;
}

}  // namespace

DownloadCounts RunDownloadJob(const TextArray& addresses, const DownloadJobIo& io,
                              const DownloadJobView& view, std::stop_token stop) {
    DownloadRun run{addresses, io, view};
    run.results.resize(addresses.size());
    std::stop_callback forward(stop, [&run] { run.stop.request_stop(); });
    if (view.started) view.started(addresses.size());
    if (view.imageStarting && !addresses.empty()) view.imageStarting(1);
    // Looked at once, before the first fetch, so nothing is fetched for a folder that cannot take it
    // and nothing lands in the file system's root.
    if (!addresses.empty() && io.folderProblem) {
        run.counts.folderFailure = io.folderProblem(io.folder);
        if (!run.counts.folderFailure.empty()) run.stop.request_stop();
    }
    if (!run.stop.stop_requested() && !addresses.empty()) {
        WorkPool pool(static_cast<int>(std::min<std::size_t>(addresses.size(), std::max(1, io.threads))));
        try {
            pool.Submit(std::make_shared<DownloadSource>(run));
            while (!pool.WaitIdle(std::chrono::hours(1))) {
            }
        } catch (const std::system_error&) {
            // Not one thread could be started: no image is fetched, and each says why.
            for (std::size_t i = 0; i < addresses.size(); ++i) FinishImage(run, i, "无法启动下载线程", false);
        }
    }  // the pool's threads are joined here
    WriteIndex(run);
    // One sync for every rename of the job, images.csv's included.
    if (run.finished > 0 && run.counts.folderFailure.empty() && io.syncFolder) {
        if (WriteResult synced = io.syncFolder(io.folder); !synced)
            run.counts.syncFailure = synced.reason.empty() ? "未知原因" : synced.reason;
    }
    run.counts.commonFailure = CommonFailure(run.results);
    if (view.finished) view.finished(run.counts);
    return run.counts;
}

}  // namespace tollenby
