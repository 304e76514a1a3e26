// DownloadJob: fetches the chosen QR images, up to `threads` at once, and stores them as 1.gif, 2.gif
// and on (numbered by their position in the list) in the folder it was given when it started (the path
// box as it stood then: editing the box sends no image elsewhere), with images.csv beside them telling
// which row each file came from. Once the files are renamed into place, the folder is synced.
//
// Plain C++ so it runs, and is tested, without a window: the fetch, the file writes and what the job
// shows are handed in. The job works on its own copy of the address list.
//
// An image counts only when a 2xx response delivered the bytes of an image. For any other outcome (no
// connection, an error status, an empty body, a page instead of an image, a file that cannot be
// written) no file is left under
// that image's number: an older file of that number is removed, so one folder never mixes images of
// two runs under one numbering. The job then goes on with the next image. Transient fetch failures
// are retried first, by the job's RetryPolicy.
//
// A folder that cannot take images (no folder text, missing, not a folder, not writable) is no
// single image's failure: the job stops at once with the reason, and files written before stay.
// Jobs run on DownloadJobs (export/download_jobs.h), which lets one job at a time write into a folder.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "export/folder_sync.h"
#include "export/qr_selection.h"
#include "export/write_result.h"
#include "text/gbk_text.h"
#include "web/fetch_control.h"
#include "web/fetch_retry.h"

namespace tollenby {

struct FetchedImage {
    ByteString body;
    int status = 0;                                    // HTTP status of the final response; 0 when none came
    TransferFailure transfer = TransferFailure::None;  // why no complete response came, when none did
};

// Why an image that did not arrive failed (UTF-8), for images.csv.
std::string ImageFailureReason(const FetchedImage& image);

// True for a 2xx response whose body is an image (export/image_bytes.h).
bool ImageArrived(const FetchedImage& image);

using ImageFetcher = std::function<FetchedImage(const Text& address, std::stop_token stop)>;
using ImageWriter = std::function<WriteResult(const std::string& path, std::string_view bytes)>;
using ImageRemover = std::function<void(const std::string& path)>;

// FetchPage with the address alone (GET, no cookies, headers, proxy or options), its status kept;
// each attempt under the image limits (kImageLimits), transient failures retried by `policy`.
FetchedImage FetchImage(const Text& address, std::stop_token stop, const RetryPolicy& policy = {});

// Why image files cannot be written into `folder` (UTF-8, worded like the export's reasons); empty
// when they can. Tries a scratch file, so it is exact also where permissions do not tell.
std::string FolderProblem(const std::string& folder);

// Writes the bytes under a temporary name beside `path` and renames it over `path` when complete, so
// a failed write never leaves a truncated image under that name. The folder is synced once, by the job.
WriteResult WriteImageFile(const std::string& path, std::string_view bytes);

// Removes a file (not a folder) of that name, if there is one. Quiet.
void RemoveImageFile(const std::string& path);

// folder + separator + number + ".gif". The separator is added even after a trailing one: the file
// system reads the doubled separator as one.
std::string ImagePath(std::string_view folder, std::size_t number);

struct DownloadCounts {
    std::size_t written = 0;
    std::size_t failed = 0;
    std::string commonFailure{};  // UTF-8: the reason most of the failed images share (the first
                                  // such one on a tie); empty when none failed
    std::string folderFailure{};  // UTF-8; not empty when the folder stopped the job
    std::string indexFailure{};   // UTF-8; not empty when images.csv could not be written
    std::string syncFailure{};    // UTF-8; not empty when the folder could not be synced afterwards
};

// "正在下载第i个二维码图片", GBK.
Text DownloadingLabel(std::size_t number);
// "下载完成！共计下载:K个", followed by "，失败:M个" when M > 0 and then the most frequent reason in
// brackets ("（HTTP 404）"); "下载失败：" and the reason when the
// folder stopped the job. When images.csv could not be written, "，images.csv未能写入：" and the reason
// follow, and "，" and the reason when the folder could not be synced. GBK.
Text DownloadDoneLabel(const DownloadCounts& counts);

// What the job reports while it runs, on its own thread. Any of them may be empty.
struct DownloadJobView {
    std::function<void(std::size_t total)> started;  // before the first image
    // The label's number: images finished so far plus one, never more than the total. Reported before
    // the first fetch and whenever an image finishes while others remain, always rising; with one
    // thread that is the number of the image about to be fetched.
    std::function<void(std::size_t number)> imageStarting;
    std::function<void(const DownloadCounts& counts)> finished;
};

struct DownloadJobIo {
    std::string folder;    // as a file-system path: the path box when the job starts, the command line's -o
    RetryPolicy retry{};   // for the default fetch (the command line's --retries N)
    ImageFetcher fetch{};  // empty: FetchImage with `retry`
    std::function<std::string(const std::string& folder)> folderProblem = FolderProblem;
    ImageWriter write = WriteImageFile;
    ImageRemover remove = RemoveImageFile;
    std::function<WriteResult(const std::string& folder)> syncFolder = SyncFolder;
    int threads = 1;  // images fetched at once (the thread-count box, or the command line's --threads)
    // The rows behind the addresses, in the same order, for images.csv; columns it lacks stay empty.
    std::vector<QrRowTexts> rows{};
    bool guardIndexFormulas = true;  // images.csv's defence against formulas (export/csv_writer.h)
};

// The job, on the calling thread and threads-1 more, each keeping its connection from image to image.
// Once `stop` is set the job ends after the images in flight (which count as failed) and reports what
// it has done so far. A folder problem stops every thread at once. images.csv lists every image that
// finished, in number order, unless the folder stopped the job.
DownloadCounts RunDownloadJob(const TextArray& addresses, const DownloadJobIo& io,
                              const DownloadJobView& view, std::stop_token stop = {});

}  // namespace tollenby
